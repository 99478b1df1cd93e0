// Input records whose keys may be left out.
//
// A plain wire record refuses an object that lacks any of its keys. The
// product form's records are more forgiving: a nullable key that is absent
// reads as null, and a list or flag with a default takes it. What the back
// end writes is unchanged: every key, in declaration order, null where a
// value is missing.
//
//   struct Fits { std::string make; std::string model; std::optional<std::int64_t> year; };
//   QX_RECORD(Fits, "src/db/repo/products", make, model, year)
//   QX_LENIENT_RECORD(Fits, R"({"year": null})")
//
// The JSON text names the keys that may be absent and the value each takes.
#pragma once

#include <string>
#include <type_traits>

#include "core/wire.h"

namespace qalix::wire::lenient {

template <class T>
void encode_record(json& out, const T& v) {
  out = json::object();
  qx_visit([&](std::string_view key, const auto& member) { encode(out[std::string(key)], member); }, v);
}

template <class T>
bool decode_record(const json& in, T& out, std::string& err, const std::string& path, const json& defaults) {
  if (!in.is_object()) return detail::fail(err, path, "struct " + std::string(qx_record_name(&out)), in);
  bool ok = true;
  qx_visit(
      [&](std::string_view key, auto& member) {
        if (!ok) return;
        const std::string k(key);
        auto it = in.find(k);
        if (it == in.end()) {
          auto d = defaults.find(k);
          if (d == defaults.end()) {
            err = "missing field `" + k + "`" + (path.empty() ? std::string() : " at " + path);
            ok = false;
            return;
          }
          ok = decode(*d, member, err, detail::join(path, k));
          return;
        }
        if (it->is_discarded()) {
          err = "duplicate field `" + k + "`" + (path.empty() ? std::string() : " at " + path);
          ok = false;
          return;
        }
        ok = decode(*it, member, err, detail::join(path, k));
      },
      out);
  return ok;
}

template <class T>
void describe_record(TypeCollection& types, const T* probe_ptr, const json& defaults) {
  std::string name(qx_record_name(probe_ptr));
  if (!types.begin(name)) return;
  std::string body;
  T probe{};
  qx_visit(
      [&](std::string_view key, const auto& member) {
        using M = std::decay_t<decltype(member)>;
        const bool optional_key = defaults.contains(std::string(key));
        body += "  " + std::string(key) + (optional_key ? "?: " : ": ") + types.describe<M>() + ";\n";
      },
      probe);
  types.add({name, std::string(qx_record_module(probe_ptr)), "export type " + name + " = {\n" + body + "};"});
}

}  // namespace qalix::wire::lenient

// Use after QX_RECORD(Type, …), in the same namespace.
#define QX_LENIENT_RECORD(Type, DefaultsJson)                                                            \
  [[maybe_unused]] inline const ::qalix::wire::json& qx_lenient_defaults(const Type*) {                  \
    static const ::qalix::wire::json d = ::qalix::wire::json::parse(DefaultsJson);                       \
    return d;                                                                                           \
  }                                                                                                     \
  [[maybe_unused]] inline std::string_view qx_custom_name(const Type* p) { return qx_record_name(p); }  \
  [[maybe_unused]] inline void qx_encode(::qalix::wire::json& out, const Type& v) {                     \
    ::qalix::wire::lenient::encode_record(out, v);                                                      \
  }                                                                                                     \
  [[maybe_unused]] inline bool qx_decode(const ::qalix::wire::json& in, Type& out, std::string& err,    \
                                         const std::string& path) {                                     \
    return ::qalix::wire::lenient::decode_record(in, out, err, path,                                    \
                                                 qx_lenient_defaults(static_cast<const Type*>(nullptr))); \
  }                                                                                                     \
  [[maybe_unused]] inline void qx_describe(::qalix::wire::TypeCollection& types, const Type* p) {      \
    ::qalix::wire::lenient::describe_record(types, p, qx_lenient_defaults(p));                         \
  }
