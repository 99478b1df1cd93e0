// Error kinds of the back end and the record a failed command delivers.
//
// Every operation that can fail returns Result<T>; nothing throws across a
// command boundary. Machinery faults (database, migration, JSON, file,
// internal) are logged when they are turned into an ApiError and reach the
// front end only as "internal" / "errors.internal"; a full disk is logged
// too, and reaches it as "disk_full" / "errors.diskFull", which the person
// can act on.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace qalix {

enum class ErrorKind {
  Database,
  Migration,
  Json,
  Io,
  DiskFull,  // the disk (or the file system) has no room left for a write
  NotAuthenticated,
  SessionExpired,
  SessionChanged,  // the calling page shows another user than the one signed in (core/shown_user.h)
  Forbidden,
  InvalidPin,
  AccountLocked,
  Clock,
  AlreadySetUp,
  NotFound,
  ModuleOff,
  Validation,
  Internal,
};

// The names a detail key's text shows, each under its own name ({"warehouse",
// "Godown"} fills "{{warehouse}}"): data of the shop, never a sentence.
using DetailValues = std::vector<std::pair<std::string, std::string>>;

class AppError {
 public:
  AppError(ErrorKind kind, std::string detail = {}) : kind_(kind), detail_(std::move(detail)) {}

  static AppError database(std::string msg) { return {ErrorKind::Database, std::move(msg)}; }
  static AppError migration(std::string msg) { return {ErrorKind::Migration, std::move(msg)}; }
  static AppError json(std::string msg) { return {ErrorKind::Json, std::move(msg)}; }
  static AppError io(std::string msg) { return {ErrorKind::Io, std::move(msg)}; }
  static AppError disk_full(std::string msg) { return {ErrorKind::DiskFull, std::move(msg)}; }
  static AppError internal(std::string msg) { return {ErrorKind::Internal, std::move(msg)}; }
  // `key` is a message key such as "errors.tooLong".
  static AppError validation(std::string key) { return {ErrorKind::Validation, std::move(key)}; }
  // The same, with a second message key that names what is refused (the
  // stock level that is full), shown after the first.
  static AppError validation(std::string key, std::string detail_key) {
    AppError e{ErrorKind::Validation, std::move(key)};
    e.detail_key_ = std::move(detail_key);
    return e;
  }
  // The same, with the names the detail's text shows (which serial, where it is).
  static AppError validation(std::string key, std::string detail_key, DetailValues values) {
    AppError e = validation(std::move(key), std::move(detail_key));
    e.detail_values_ = std::move(values);
    return e;
  }

  ErrorKind kind() const { return kind_; }
  // The carried value: engine message, message key or internal text.
  const std::string& detail() const { return detail_; }
  // A validation's second message key; empty for none.
  const std::string& detail_key() const { return detail_key_; }
  // The names the detail key's text shows; empty for none.
  const DetailValues& detail_values() const { return detail_values_; }
  // True for the machinery faults that are logged and shown as "internal".
  bool is_fault() const;
  // The display text ("database: …", "not signed in", "validation: errors.x").
  std::string text() const;

  bool operator==(const AppError& o) const {
    return kind_ == o.kind_ && detail_ == o.detail_ && detail_key_ == o.detail_key_ && detail_values_ == o.detail_values_;
  }

 private:
  ErrorKind kind_;
  std::string detail_;
  std::string detail_key_;
  DetailValues detail_values_;
};

inline std::string format_app_error(const AppError& e) { return e.text(); }

// What the page receives: {"code", "messageKey"}, and "detailKey" only
// when the refusal names what it concerns (a page that knows only the first
// two reads it as before), with "detailValues" only when that detail's text
// shows names ({"serial": "3567…", "warehouse": "Godown"}).
struct ApiError {
  std::string code;
  std::string messageKey;
  std::string detailKey;      // empty: not sent
  DetailValues detailValues;  // empty: not sent
  bool operator==(const ApiError&) const = default;
};

// Turns an error into the pair the front end sees; logs the faults first
// (one ERROR line under target "zuq_lib::error").
ApiError make_api_error(AppError e);

// A value or an AppError.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(AppError err) : v_(std::in_place_index<1>, std::move(err)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U&&, T> && !std::is_same_v<std::decay_t<U>, T> &&
                                              !std::is_same_v<std::decay_t<U>, AppError>>>
  Result(U&& u) : v_(std::in_place_index<0>, T(std::forward<U>(u))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const AppError& error() const& { return std::get<1>(v_); }
  AppError&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, AppError> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(AppError err) : err_(std::move(err)) {}

  bool ok() const { return !err_.has_value(); }
  explicit operator bool() const { return ok(); }
  const AppError& error() const& { return *err_; }
  AppError&& error() && { return std::move(*err_); }

 private:
  std::optional<AppError> err_;
};

using Status = Result<void>;

}  // namespace qalix

// Propagation helpers (GNU statement expressions; g++ and clang both have them).
//   auto rows = QX_TRY(load_rows(db));   // returns the error from the caller
//   QX_CHECK(tx.commit());                // for Result<void>
#define QX_TRY(expr)                                 \
  ({                                                 \
    auto&& qx_try_r_ = (expr);                       \
    if (!qx_try_r_.ok()) return std::move(qx_try_r_).error(); \
    std::move(qx_try_r_).value();                    \
  })

#define QX_CHECK(expr)                               \
  do {                                               \
    auto&& qx_check_r_ = (expr);                     \
    if (!qx_check_r_.ok()) return std::move(qx_check_r_).error(); \
  } while (0)
