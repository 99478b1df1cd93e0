/*
 * Turns snake-case names into wire keys and builds the refusals that argument decoding and
 * invocation answer with.
 */
#include "commands/registry/command.h"

namespace qalix::commands::registry {

std::string camel_case(std::string_view snake) {
  std::string out;
  out.reserve(snake.size());
  bool upper = false;
  for (char c : snake) {
    if (c == '_') {
      upper = true;
      continue;
    }
    // Only a to z is raised, and the flag is cleared by whatever character follows: "line_2_total"
    // gives "line2Total", and "a__b" gives "aB".
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

namespace detail {

Outcome bad_args(const CommandEntry& e, const std::string& key, const std::string& msg) {
  return {Outcome::Kind::BadArgs, "invalid args `" + key + "` for command `" + std::string(e.name) + "`: " + msg};
}

Outcome missing_key(const CommandEntry& e, const std::string& key) {
  // The text is wrapped by bad_args, so the command and key each appear twice in the body.
  return bad_args(e, key, "command " + std::string(e.name) + " missing required key " + key);
}

Outcome rejected(AppError err) {
  ApiError api = make_api_error(std::move(err));
  json j = json::object();
  j["code"] = api.code;
  j["messageKey"] = api.messageKey;
  // Empty details are left out, so a reader must treat both detail keys as optional.
  if (!api.detailKey.empty()) j["detailKey"] = api.detailKey;
  if (!api.detailValues.empty()) {
    json values = json::object();
    for (const auto& [name, value] : api.detailValues) values[name] = value;
    j["detailValues"] = values;
  }
  return {Outcome::Kind::Rejected, j.dump()};
}

}  // namespace detail
}  // namespace qalix::commands::registry
