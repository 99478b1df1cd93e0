/*
 * Answers whether a deletion would be refused right now. The kind of record picks the guard to
 * pass; only then is the database locked and the service asked for the refusal. A user who may not
 * delete therefore gets the guard's error instead of a message key.
 */
#include "commands/deletions.h"

#include "commands/guards.h"

namespace qalix::commands::deletions {

namespace {

// The guard's answer without the user it gives.
Status signed_in(Result<UserPublic> user) {
  // Passes a failed guard's error on. Dropping the user lets guard_deletion return one type for
  // all its guards.
  QX_CHECK(user);
  return {};
}

// The guard of the deletion's own command: who may ask is who may delete.
Status guard_deletion(AppState& state, TimePoint now, Deletion deletion) {
  switch (deletion) {
    case Deletion::category:
    case Deletion::brand:
    case Deletion::unit_conversion:
    case Deletion::product:
    case Deletion::purchase_order:
    case Deletion::supplier_payment:
      return signed_in(require_permission(state, now, perm::can_add_inventory));
    case Deletion::supplier:
      return signed_in(require_permission(state, now, perm::can_delete_supplier));
    case Deletion::invoice:
      return signed_in(require_permission(state, now, perm::can_delete_invoice));
    case Deletion::expense:
    case Deletion::revenue:
      return signed_in(require_permission(state, now, perm::can_delete_expense));
    case Deletion::customer:
    case Deletion::vehicle:
    case Deletion::opening_balance:
    case Deletion::customer_receipt:
    case Deletion::customer_refund:
    case Deletion::customer_adjustment:
    case Deletion::cash_entry:
      return signed_in(require_manager(state, now));
    case Deletion::coupon:
      return signed_in(require_admin(state, now));
    case Deletion::job_card:
      return signed_in(require_session(state, now));
  }
  // Reached only by a value that is none of the enumerators above; answering an error keeps such a
  // value from passing unguarded.
  return AppError::internal("unknown deletion");
}

}  // namespace

Result<std::optional<std::string>> deletion_refusal(AppState& state, Deletion deletion, Counted<counts::Id> id) {
  QX_CHECK(guard_deletion(state, state.now(), deletion));
  auto db = state.db.lock();
  return services::deletions::deletion_refusal(db.conn(), deletion, id);
}

}  // namespace qalix::commands::deletions
