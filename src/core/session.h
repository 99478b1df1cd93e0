// The signed-in user as the guards and the session slot see it.
#pragma once

#include <cstdint>
#include <string>

#include "core/time.h"
#include "core/wire.h"

namespace qalix {

// Who the user is in the shop. Stored and sent as "admin", "manager", "cashier".
enum class Role { admin, manager, cashier };
QX_ENUM(Role, "src/db/repo/users", admin, manager, cashier)

/// How a user signs in: a 4-digit PIN (fast at the counter) or a password.
enum class AuthKind { pin, password };
QX_ENUM(AuthKind, "src/services/auth", pin, password)

// Reading stored texts: anything unknown falls back as the user rules say.
inline Role parse_role(std::string_view s) {
  return s == "admin" ? Role::admin : s == "manager" ? Role::manager : Role::cashier;
}
inline AuthKind parse_auth_kind(std::string_view s) { return s == "password" ? AuthKind::password : AuthKind::pin; }
inline const char* role_text(Role r) {
  return r == Role::admin ? "admin" : r == Role::manager ? "manager" : "cashier";
}
inline const char* auth_kind_text(AuthKind k) { return k == AuthKind::password ? "password" : "pin"; }

/// Safe to send to the login screen: no hash, no lockout counters.
struct UserPublic {
  std::int64_t id = 0;
  std::string name;
  std::string username;
  Role role = Role::cashier;
  AuthKind authKind = AuthKind::pin;
  bool operator==(const UserPublic&) const = default;
};
QX_RECORD(UserPublic, "src/db/repo/users", id, name, username, role, authKind)

// Held only in memory, in the session slot of AppState.
struct Session {
  UserPublic user;
  TimePoint last_activity;
};

}  // namespace qalix
