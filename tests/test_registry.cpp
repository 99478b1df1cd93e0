// The command list against the interface the front end is built for: the
// interface table names every command once, and every declared command
// stands in its order, under a unique name, with exactly the argument keys,
// argument types and result type listed there (in their TypeScript form),
// and is routed.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>

#include "commands/registry/command.h"
#include "commands/registry/interface.h"
#include "commands/registry/router.h"

namespace qalix {
namespace {

using commands::registry::interface_commands;
using commands::registry::InterfaceCommand;

// The names of the interface table, in its order: the registration order.
std::vector<std::string_view> registration_order() {
  std::vector<std::string_view> names;
  for (const auto& c : interface_commands()) names.push_back(c.name);
  return names;
}

TEST(Registry, RegistrationOrderNamesEveryCommandOnce) {
  const auto order = registration_order();
  // One declaration per command of the interface (with the next test: the
  // same names, one to one).
  ASSERT_EQ(order.size(), commands::registry::command_list().size());
  EXPECT_EQ(order.front(), "app_status");
  EXPECT_EQ(order.back(), "save_regional_settings");
  std::set<std::string_view> unique(order.begin(), order.end());
  EXPECT_EQ(unique.size(), order.size());
}

TEST(Registry, DeclaredCommandsKeepRegistrationOrder) {
  const auto order = registration_order();
  std::map<std::string_view, std::size_t> position;
  for (std::size_t i = 0; i < order.size(); ++i) position[order[i]] = i;
  std::set<std::string_view> seen;
  std::size_t last = 0;
  bool first = true;
  for (const auto& e : commands::registry::command_list()) {
    auto it = position.find(e.name);
    ASSERT_NE(it, position.end()) << e.name << " is not a command of the interface";
    EXPECT_TRUE(seen.insert(e.name).second) << e.name << " is declared twice";
    if (!first) {
      EXPECT_GT(it->second, last) << e.name << " stands out of registration order";
    }
    last = it->second;
    first = false;
  }
}

TEST(Registry, DeclaredSignaturesMatchTheInterface) {
  std::map<std::string_view, const InterfaceCommand*> by_name;
  for (const auto& c : interface_commands()) by_name[c.name] = &c;
  wire::TypeCollection types;
  for (const auto& e : commands::registry::command_list()) {
    auto it = by_name.find(e.name);
    if (it == by_name.end()) continue;  // reported by the order test
    const auto sig = e.describe(e, types);
    const auto& want = *it->second;
    ASSERT_EQ(sig.args.size(), want.args.size()) << e.name << ": number of arguments";
    for (std::size_t i = 0; i < sig.args.size(); ++i) {
      EXPECT_EQ(sig.args[i].key, want.args[i].first) << e.name << ": key of argument " << i;
      EXPECT_EQ(sig.args[i].type, want.args[i].second) << e.name << ": type of " << want.args[i].first;
    }
    EXPECT_EQ(sig.result, want.result) << e.name << ": result";
  }
  EXPECT_TRUE(types.conflicts().empty()) << "a type name claimed by two types: " << types.conflicts().front();
  int pages = 0;
  std::set<std::string> names;
  for (const auto& t : types.types()) {
    pages += t.name == "Page";
    EXPECT_TRUE(names.insert(t.name).second) << t.name << " entered twice";
  }
  EXPECT_LE(pages, 1);
}

TEST(Registry, EveryDeclaredCommandIsRouted) {
  const commands::registry::CommandTable table(commands::registry::command_list());
  std::size_t routed = 0;
  for (const auto& name : registration_order()) routed += table.find(name) != nullptr;
  EXPECT_EQ(routed, commands::registry::command_list().size());
  std::cout << "[ registry ] " << commands::registry::command_list().size() << " of " << registration_order().size()
            << " commands declared, " << routed << " routed\n";
  ::testing::Test::RecordProperty("declared", static_cast<int>(commands::registry::command_list().size()));
  ::testing::Test::RecordProperty("routed", static_cast<int>(routed));
}

}  // namespace
}  // namespace qalix
