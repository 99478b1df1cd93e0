/*
 * Routes a question about one stored record to the check of the service that owns that kind of
 * record, and hands its answer or its error back unchanged. It holds no rules of its own, so a
 * change to what may be deleted belongs in the owning service.
 */
#include "services/deletions.h"

#include "services/accounts.h"
#include "services/cashbook.h"
#include "services/catalog.h"
#include "services/coupons.h"
#include "services/customers.h"
#include "services/expenses.h"
#include "services/invoice/edit.h"
#include "services/jobcards.h"
#include "services/parties.h"
#include "services/product_save.h"
#include "services/purchase_orders.h"
#include "services/units.h"

namespace qalix::services::deletions {

// What `id` refers to depends on `deletion`: 7 is a brand under brand and a coupon under coupon. A
// mismatched pair is not noticed here.
Result<guards::Refusal> deletion_refusal(db::Connection& conn, Deletion deletion, std::int64_t id) {
  switch (deletion) {
    case Deletion::category:
      return catalog::category_deletion_refusal(conn, id);
    case Deletion::brand:
      return catalog::brand_deletion_refusal(conn, id);
    case Deletion::unit_conversion:
      return units::unit_conversion_deletion_refusal(conn, id);
    case Deletion::product:
      return product_save::product_deletion_refusal(conn, id);
    case Deletion::customer:
      return customers::customer_deletion_refusal(conn, id);
    case Deletion::vehicle:
      return customers::vehicle_deletion_refusal(conn, id);
    case Deletion::supplier:
      return parties::supplier_deletion_refusal(conn, id);
    case Deletion::invoice:
      return invoice::invoice_deletion_refusal(conn, id);
    // These four kinds share one check and differ just in the entry kind passed as text, which is
    // not the enumerator's own name: opening_balance goes as "opening".
    case Deletion::opening_balance:
      return accounts::account_entry_deletion_refusal(conn, "opening", id);
    case Deletion::customer_receipt:
      return accounts::account_entry_deletion_refusal(conn, "receipt", id);
    case Deletion::customer_refund:
      return accounts::account_entry_deletion_refusal(conn, "refund", id);
    case Deletion::customer_adjustment:
      return accounts::account_entry_deletion_refusal(conn, "adjustment", id);
    case Deletion::coupon:
      return coupons::coupon_deletion_refusal(conn, id);
    case Deletion::purchase_order:
      return purchase_orders::purchase_order_cancel_refusal(conn, id);
    case Deletion::supplier_payment:
      return purchase_orders::supplier_payment_deletion_refusal(conn, id);
    case Deletion::cash_entry:
      return cashbook::cash_entry_void_refusal(conn, id);
    case Deletion::expense:
      return expenses::money_deletion_refusal(conn, db::expenses::MoneyKind::expense, id);
    case Deletion::revenue:
      return expenses::money_deletion_refusal(conn, db::expenses::MoneyKind::revenue, id);
    case Deletion::job_card:
      return jobcards::job_card_cancel_refusal(conn, id);
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new kind lacks its case.
  return AppError::internal("unknown deletion");
}

}  // namespace qalix::services::deletions
