// The command request decoder over every command's arguments, and so over
// every record type a command reads: the first two bytes pick the command,
// the rest is the request body, read as the router reads it. A refusal must
// be the plain-text answer, or, for a number beyond its rule's range, that
// rule's validation key; nothing may crash, leak or overflow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/registry/command.h"
#include "core/wire.h"

using namespace qalix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto& list = commands::registry::command_list();
  const auto& entry = list[(data[0] | (data[1] << 8)) % list.size()];
  const std::string_view body(reinterpret_cast<const char*>(data + 2), size - 2);
  wire::json args;
  std::string err;
  if (!wire::parse_json(body, args, err)) {
    if (err.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  const auto o = entry.decode(entry, args);
  using Kind = commands::registry::Outcome::Kind;
  if (o.kind == Kind::BadArgs && !o.body.starts_with("invalid args `")) std::abort();
  if (o.kind == Kind::Rejected) {
    // Decoding alone never reaches a handler: the only refusal with a key is
    // a checked value's own ("validation" and the rule's "errors." key).
    const auto body = wire::json::parse(o.body, nullptr, false);
    if (!body.is_object() || body.value("code", "") != "validation" ||
        !body.value("messageKey", "").starts_with("errors."))
      std::abort();
    return 0;
  }
  // What was read writes back as JSON.
  if (o.kind == Kind::Ok) (void)args.dump(-1, ' ', false, wire::json::error_handler_t::replace);
  return 0;
}
