// How a command is declared.
//
// A handler is a plain function whose first parameter is the application
// state and whose other parameters are the command's arguments:
//
//   Result<UserPublic> login(AppState& state, std::int64_t user_id, const std::string& secret);
//
// and it enters the interface through one line of the command list
// (commands/registry/command_list.cpp), which names it and its arguments in snake case:
//
//   QX_COMMAND("login", auth::login, "user_id", "secret"),
//
// From that line come the router's entry (decode the camel-case keys, run,
// encode the answer) and the TypeScript binding. Result<void> answers null.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/state.h"
#include "core/wire.h"
#include "core/wire_text.h"

namespace qalix::commands::registry {

using wire::json;

// "admin_user_id" -> "adminUserId"; names without "_" stay as they are.
std::string camel_case(std::string_view snake);

// What one invocation produced.
struct Outcome {
  enum class Kind {
    Ok,        // body: the result as JSON text
    Rejected,  // body: the ApiError object as JSON text
    BadArgs,   // body: a plain-text refusal; no handler ran
  };
  Kind kind = Kind::Ok;
  std::string body;
};

// One argument of a command in the TypeScript description.
struct ArgDescription {
  std::string key;   // camel case, as sent
  std::string type;  // TypeScript expression
};
struct SignatureDescription {
  std::vector<ArgDescription> args;
  std::string result;  // TypeScript expression
};

struct CommandEntry {
  std::string_view name;
  std::vector<std::string_view> arg_names;  // snake case, handler order
  Outcome (*invoke)(AppState& state, const CommandEntry& self, const json& args);
  SignatureDescription (*describe)(const CommandEntry& self, wire::TypeCollection& types);
  // Only decodes the arguments as invoke does: the refusal invoke would
  // answer, or Ok with an empty body where invoke would run the handler
  // (for the decoder's fuzz target).
  Outcome (*decode)(const CommandEntry& self, const json& args);
  // The argument object with each argument at its type's empty value, under
  // the keys as sent (a well-formed call to start the fuzz target from).
  json (*sample_args)(const CommandEntry& self);
  // Where the arguments carry checked numbers (money amounts), as JSON
  // pointers into the argument object, with each one's key and range (for
  // the table that tries every amount at and beyond its limit).
  std::vector<wire::CheckedField> (*checked_fields)(const CommandEntry& self);
  // Every field of the arguments, found from their records (wire::list_fields),
  // as JSON pointers into the argument object: what each holds, so a test can
  // tell a plain number or text from a checked one wherever it sits.
  std::vector<wire::FieldShape> (*fields)(const CommandEntry& self);
};

namespace detail {

template <class F>
struct handler_traits;
template <class R, class... A>
struct handler_traits<Result<R> (*)(AppState&, A...)> {
  using result = std::conditional_t<std::is_void_v<R>, wire::Nothing, R>;
  using args = std::tuple<std::decay_t<A>...>;
  static constexpr std::size_t arity = sizeof...(A);
};

Outcome bad_args(const CommandEntry& e, const std::string& key, const std::string& msg);
Outcome missing_key(const CommandEntry& e, const std::string& key);
Outcome rejected(AppError err);

// Decodes each argument into `values` from its camel-case key; the first
// refusal, if any.
template <class Values, std::size_t... I>
std::optional<Outcome> decode_args(const CommandEntry& self, const json& args, [[maybe_unused]] Values& values,
                                   std::index_sequence<I...>) {
  std::optional<Outcome> refusal;
  [[maybe_unused]] auto take = [&](auto& slot, std::string_view snake) {
    if (refusal) return;
    using S = std::decay_t<decltype(slot)>;
    const std::string key = camel_case(snake);
    auto it = args.is_object() ? args.find(key) : args.end();
    if (it == args.end()) {
      if constexpr (wire::is_optional<S>::value) return;  // a nullable argument may be left out
      refusal = missing_key(self, key);
      return;
    }
    std::string err;
    if (it->is_discarded())
      refusal = bad_args(self, key, "duplicate field `" + key + "`");
    else if (wire::decode(*it, slot, err))
      return;
    else if (auto refused = wire::refused_key(err))  // an amount beyond its range: the field's own key
      refusal = rejected(AppError::validation(std::move(*refused)));
    else
      refusal = bad_args(self, key, err);
  };
  (take(std::get<I>(values), self.arg_names[I]), ...);
  return refusal;
}

template <auto Fn, std::size_t... I>
Outcome invoke_impl(AppState& state, const CommandEntry& self, const json& args, std::index_sequence<I...> seq) {
  using T = handler_traits<decltype(Fn)>;
  typename T::args values{};
  if (auto refusal = decode_args(self, args, values, seq)) return std::move(*refusal);

  auto r = Fn(state, std::get<I>(values)...);
  if (!r.ok()) return rejected(std::move(r).error());
  if constexpr (std::is_same_v<typename T::result, wire::Nothing>) {
    return Outcome{Outcome::Kind::Ok, "null"};
  } else {
    return Outcome{Outcome::Kind::Ok, wire::to_json_text(r.value())};
  }
}

template <auto Fn>
Outcome invoke(AppState& state, const CommandEntry& self, const json& args) {
  using T = handler_traits<decltype(Fn)>;
  return invoke_impl<Fn>(state, self, args, std::make_index_sequence<T::arity>{});
}

template <auto Fn>
Outcome decode_only(const CommandEntry& self, const json& args) {
  using T = handler_traits<decltype(Fn)>;
  typename T::args values{};
  if (auto refusal = decode_args(self, args, values, std::make_index_sequence<T::arity>{})) return std::move(*refusal);
  return Outcome{};
}

// An argument's empty value as the wire writes it; a file named for
// reading, which the wire never writes, is an empty path.
template <class A>
json sample_of(const A& v) {
  if constexpr (wire::ReadOnlyText<A>)
    return json(std::string());
  else
    return wire::to_json(v);
}

template <auto Fn, std::size_t... I>
json sample_impl([[maybe_unused]] const CommandEntry& self, std::index_sequence<I...>) {
  using T = handler_traits<decltype(Fn)>;
  [[maybe_unused]] typename T::args values{};
  json out = json::object();
  ((out[camel_case(self.arg_names[I])] = sample_of(std::get<I>(values))), ...);
  return out;
}

template <auto Fn>
json sample_args(const CommandEntry& self) {
  using T = handler_traits<decltype(Fn)>;
  return sample_impl<Fn>(self, std::make_index_sequence<T::arity>{});
}

template <auto Fn, std::size_t... I>
std::vector<wire::CheckedField> checked_fields_impl([[maybe_unused]] const CommandEntry& self,
                                                    std::index_sequence<I...>) {
  using T = handler_traits<decltype(Fn)>;
  std::vector<wire::CheckedField> out;
  (wire::list_checked_fields<std::tuple_element_t<I, typename T::args>>(out, "/" + camel_case(self.arg_names[I])),
   ...);
  return out;
}

template <auto Fn>
std::vector<wire::CheckedField> checked_fields(const CommandEntry& self) {
  using T = handler_traits<decltype(Fn)>;
  return checked_fields_impl<Fn>(self, std::make_index_sequence<T::arity>{});
}

template <auto Fn, std::size_t... I>
std::vector<wire::FieldShape> fields_impl([[maybe_unused]] const CommandEntry& self, std::index_sequence<I...>) {
  using T = handler_traits<decltype(Fn)>;
  std::vector<wire::FieldShape> out;
  [[maybe_unused]] std::vector<std::string> keys;
  (keys.push_back(camel_case(self.arg_names[I])), ...);
  (wire::list_fields<std::tuple_element_t<I, typename T::args>>(out, "/" + keys[I], keys[I]), ...);
  return out;
}

template <auto Fn>
std::vector<wire::FieldShape> fields(const CommandEntry& self) {
  using T = handler_traits<decltype(Fn)>;
  return fields_impl<Fn>(self, std::make_index_sequence<T::arity>{});
}

template <auto Fn, std::size_t... I>
SignatureDescription describe_impl(const CommandEntry& self, wire::TypeCollection& types, std::index_sequence<I...>) {
  using T = handler_traits<decltype(Fn)>;
  SignatureDescription d;
  (d.args.push_back({camel_case(self.arg_names[I]), types.describe<std::tuple_element_t<I, typename T::args>>()}),
   ...);
  d.result = types.describe<typename T::result>();
  return d;
}

template <auto Fn>
SignatureDescription describe(const CommandEntry& self, wire::TypeCollection& types) {
  using T = handler_traits<decltype(Fn)>;
  return describe_impl<Fn>(self, types, std::make_index_sequence<T::arity>{});
}

template <auto Fn, class... Names>
CommandEntry make_entry(std::string_view name, Names... arg_names) {
  using T = handler_traits<decltype(Fn)>;
  static_assert(sizeof...(Names) == T::arity, "every argument of the handler needs its name");
  return CommandEntry{name, {std::string_view(arg_names)...}, &invoke<Fn>, &describe<Fn>, &decode_only<Fn>,
                      &sample_args<Fn>, &checked_fields<Fn>, &fields<Fn>};
}

}  // namespace detail

// The program's commands (commands/registry/command_list.cpp), in registration order:
// the order of the interface table (commands/registry/interface.h).
const std::vector<CommandEntry>& command_list();

}  // namespace qalix::commands::registry

#define QX_COMMAND(Name, Fn, ...) ::qalix::commands::registry::detail::make_entry<&Fn>(Name __VA_OPT__(, ) __VA_ARGS__)
