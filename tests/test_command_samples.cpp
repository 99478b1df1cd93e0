// Every command's arguments survive the trip through the wire: the argument
// object written from each argument's empty value reads back without a
// refusal, so the writer and the reader of every record type agree on its
// keys and shapes (the decoder's fuzz target starts from these objects).
#include <gtest/gtest.h>

#include "commands/registry/command.h"

namespace qalix::test {
namespace {

TEST(CommandSamples, EveryArgumentObjectReadsBack) {
  for (const auto& e : commands::registry::command_list()) {
    const auto args = e.sample_args(e);
    EXPECT_EQ(args.size(), e.arg_names.size()) << e.name;
    const auto o = e.decode(e, args);
    EXPECT_EQ(o.kind, commands::registry::Outcome::Kind::Ok) << e.name << ": " << o.body << "\n" << args.dump();
  }
}

}  // namespace
}  // namespace qalix::test
