#include "services/invoice/reversal.h"

#include <vector>

#include "db/repo/exchanges.h"
#include "db/repo/invoice_store.h"
#include "db/repo/loyalty.h"
#include "db/repo/memberships.h"
#include "db/repo/stock.h"
#include "db/repo/warranties.h"
#include "services/jobcards.h"
#include "services/stock.h"

namespace qalix::services::invoice {

Status reverse_invoice_effects(db::Connection& conn, std::int64_t invoice_id, bool deleting, std::string_view at) {
  if (QX_TRY(db::exchanges::is_exchange_bill(conn, invoice_id))) return AppError::validation("errors.exchangeLocked");

  QX_CHECK(db::loyalty::reverse_coupon_redemptions(conn, invoice_id, at));

  // Points earned and spent on the bill leave the ledger; no "reverse" row.
  const auto accounts = QX_TRY(db::loyalty::accounts_posted_by_invoice(conn, invoice_id));
  QX_CHECK(db::loyalty::delete_invoice_postings(conn, invoice_id));
  for (auto account : accounts) QX_CHECK(db::loyalty::refresh_loyalty_balance(conn, account, at));

  if (deleting) {
    QX_CHECK(db::warranties::void_invoice_warranties(conn, invoice_id, at));
  } else {
    QX_CHECK(db::warranties::delete_invoice_warranties(conn, invoice_id));
  }

  QX_CHECK(db::invoice_store::undo_fitted_tyres(conn, invoice_id));

  const auto used = QX_TRY(db::memberships::memberships_used_by_invoice(conn, invoice_id));
  QX_CHECK(db::memberships::reverse_invoice_membership_uses(conn, invoice_id, at));
  for (auto membership : used) QX_CHECK(db::memberships::recount_membership_usage(conn, membership, at));

  if (QX_TRY(db::memberships::membership_sold_is_used(conn, invoice_id)))
    return AppError::validation("errors.membershipUsed");
  QX_CHECK(db::memberships::delete_sold_memberships(conn, invoice_id));

  // The card goes back to "ready"; an edit delivers it again when the edited
  // bill still names it, and otherwise the bill names no card any more.
  QX_CHECK(jobcards::release_invoice(conn, invoice_id, at));
  if (!deleting) QX_CHECK(db::invoice_store::set_invoice_job_card(conn, invoice_id, std::nullopt));
  return {};
}

namespace {

// A unit a door took into stock since the sale is no longer the bill's to
// give back: its sale's movement stands (the unit left on this bill and came
// in by that door), and its serial stays where it is now.
Result<std::vector<std::int64_t>> sold_units_off_bill(db::Connection& conn, std::int64_t invoice_id) {
  std::vector<std::int64_t> kept;
  for (const auto& unit : QX_TRY(db::stock::units_off_bill(conn, invoice_id))) kept.push_back(unit.serial_id);
  return kept;
}

}  // namespace

Status require_bill_units_held(db::Connection& conn, std::int64_t invoice_id) {
  return stock::require_units_held(conn, "invoice", invoice_id, QX_TRY(sold_units_off_bill(conn, invoice_id)));
}

Result<std::vector<std::int64_t>> bill_units_away(db::Connection& conn, std::int64_t invoice_id) {
  return stock::units_not_held(conn, "invoice", invoice_id, QX_TRY(sold_units_off_bill(conn, invoice_id)));
}

Status reverse_invoice_stock(db::Connection& conn, std::int64_t invoice_id, bool drop_lots, std::int64_t user_id,
                             std::string_view at, std::string_view business_date) {
  // The average cost gives back what the buy-back lines put in, while the
  // goods they bought are still on hand.
  QX_CHECK(stock::undo_average_cost(conn, QX_TRY(db::stock::bill_bought_back(conn, invoice_id)), at));
  QX_CHECK(stock::reverse_stock_movements(conn, "invoice", invoice_id, "sale_reversal", "", user_id, at,
                                          business_date, QX_TRY(sold_units_off_bill(conn, invoice_id))));
  // The serials are found through the lots, so they go back before the lots do.
  const auto held = QX_TRY(db::stock::invoice_held_serials(conn, invoice_id));
  QX_CHECK(db::stock::release_invoice_serials(conn, invoice_id, at));
  for (auto serial_id : held) QX_CHECK(stock::end_unit_claims(conn, serial_id, at));
  QX_CHECK(db::stock::hand_back_bought_units(conn, invoice_id, at));
  if (drop_lots) {
    QX_CHECK(db::stock::cut_serial_links(conn, invoice_id, at));
    QX_CHECK(db::invoice_store::drop_invoice_lots(conn, invoice_id));
  }
  return {};
}

}  // namespace qalix::services::invoice
