/*
 * Turns an AppError into a line for the log and into the record for the page. make_api_error picks
 * the code and message key by kind, and calls text() only for kinds it logs. Those are the same
 * kinds is_fault() lists, but each switch stands alone, so a new kind has to be placed in all
 * three.
 */
#include "core/error.h"

#include "core/log.h"

namespace qalix {

bool AppError::is_fault() const {
  switch (kind_) {
    case ErrorKind::Database:
    case ErrorKind::Migration:
    case ErrorKind::Json:
    case ErrorKind::Io:
    case ErrorKind::DiskFull:
    case ErrorKind::Internal:
      return true;
    // A kind not listed above counts as an ordinary refusal.
    default:
      return false;
  }
}

std::string AppError::text() const {
  switch (kind_) {
    case ErrorKind::Database: return "database: " + detail_;
    case ErrorKind::Migration: return "migration: " + detail_;
    case ErrorKind::Json: return "json: " + detail_;
    case ErrorKind::Io: return "io: " + detail_;
    case ErrorKind::DiskFull: return "disk full: " + detail_;
    case ErrorKind::NotAuthenticated: return "not signed in";
    case ErrorKind::SessionExpired: return "session locked after inactivity";
    case ErrorKind::SessionChanged: return "the page shows another user than the one signed in";
    case ErrorKind::Forbidden: return "not allowed for this role";
    case ErrorKind::InvalidPin: return "wrong PIN or password";
    case ErrorKind::AccountLocked: return "too many wrong PINs";
    case ErrorKind::Clock: return "system clock needs admin confirmation";
    case ErrorKind::AlreadySetUp: return "setup already completed";
    case ErrorKind::NotFound: return "not found";
    case ErrorKind::ModuleOff: return "this module is switched off for the shop";
    case ErrorKind::Validation: {
      // With key "errors.tooLong", detail key "k" and the value serial = A1 this gives
      // "validation: errors.tooLong (k, serial: A1)". Without a detail key the values are left
      // out.
      std::string out = "validation: " + detail_;
      if (detail_key_.empty()) return out;
      out += " (" + detail_key_;
      for (const auto& [name, value] : detail_values_) out += ", " + name + ": " + value;
      return out + ")";
    }
    case ErrorKind::Internal: return "internal: " + detail_;
  }
  // Reached only if kind_ holds a value outside the enumerators.
  return "internal: unknown error";
}

ApiError make_api_error(AppError e) {
  switch (e.kind()) {
    case ErrorKind::NotAuthenticated: return {"not_authenticated", "errors.notAuthenticated"};
    case ErrorKind::SessionExpired: return {"session_expired", "errors.sessionExpired"};
    case ErrorKind::SessionChanged: return {"session_changed", "errors.sessionChanged"};
    case ErrorKind::Forbidden: return {"forbidden", "errors.forbidden"};
    case ErrorKind::InvalidPin: return {"invalid_pin", "errors.invalidPin"};
    case ErrorKind::AccountLocked: return {"account_locked", "errors.accountLocked"};
    case ErrorKind::Clock: return {"clock", "errors.clockNeedsConfirm"};
    case ErrorKind::AlreadySetUp: return {"already_set_up", "errors.alreadySetUp"};
    case ErrorKind::NotFound: return {"not_found", "errors.notFound"};
    case ErrorKind::ModuleOff: return {"module_off", "errors.moduleOff"};
    // A validation's detail is itself the message key, so it is sent on as it stands. The other
    // refusals have fixed keys, and their detail is neither sent nor logged.
    case ErrorKind::Validation: return {"validation", e.detail(), e.detail_key(), e.detail_values()};
    case ErrorKind::DiskFull:
      log::error("zuq_lib::error", e.text());
      return {"disk_full", "errors.diskFull"};
    default: break;
  }
  // The detail, such as an engine message, goes to the log only; the page gets the generic pair.
  log::error("zuq_lib::error", e.text());
  return {"internal", "errors.internal"};
}

}  // namespace qalix
