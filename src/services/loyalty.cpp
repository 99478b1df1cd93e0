/*
 * Keeps customers' points as signed ledger postings and works out from them which points have
 * expired. Bills and manual adjustments add postings, positive for points gained and negative for
 * points used. The expiry job rebuilds each account in memory by replaying its postings in order,
 * then posts what is left in outdated layers as a negative posting, which the next replay takes
 * into account. The window functions read the stored balance, card and history, and the two
 * customer edits answer with that same window.
 */
#include "services/loyalty.h"

#include <algorithm>
#include <map>
#include <vector>

#include "core/arith.h"
#include "db/repo/settings_retail.h"
#include "services/audit.h"
#include "services/modules.h"
#include "services/calendar.h"
#include "services/time.h"

namespace qalix::services::loyalty {

using qalix::services::time::format_date;
using qalix::services::time::parse_date;

namespace {

// What is left of one positive posting. The invoice id lets a reversal find the points of its own
// bill; a layer without an expiry date never expires.
struct Layer {
  std::optional<std::int64_t> invoice_id;
  std::int64_t remaining = 0;
  std::optional<std::string> expires_on;
};

// Moves as much of `need` as the layer can cover and lowers both by it, so neither goes below
// zero: 30 left against a need of 50 leaves 0 and 20.
void take(Layer& l, std::int64_t& need) {
  const std::int64_t n = std::min(l.remaining, need);
  l.remaining -= n;
  need -= n;
}

// Applies one posting to an account's layers. Postings must come in ledger order, because a
// negative one can only draw on layers already built.
void replay(std::vector<Layer>& layers, const db::loyalty::LedgerPosting& p) {
  if (p.points > 0) {
    layers.push_back(Layer{p.invoice_id, p.points, p.expires_on});
    return;
  }
  std::int64_t need = -p.points;
  // Takes back the bill's own points first. If they were partly spent, the rest of the need falls
  // through to the general pass at the end.
  if (p.kind == "reverse" && p.invoice_id) {
    for (auto& l : layers)
      if (need > 0 && l.invoice_id && *l.invoice_id == *p.invoice_id) take(l, need);
  }
  if (p.kind == "expire") {
    // Pointers into `layers` let the sort leave the vector in earning order, which the general
    // pass depends on. They stay valid because nothing is added to it here.
    std::vector<Layer*> dated;
    for (auto& l : layers)
      if (l.expires_on) dated.push_back(&l);
    // "YYYY-MM-DD" text sorts in date order. The stable sort keeps layers with equal dates in
    // earning order.
    std::stable_sort(dated.begin(), dated.end(),
                     [](const Layer* a, const Layer* b) { return *a->expires_on < *b->expires_on; });
    for (auto* l : dated)
      if (need > 0) take(*l, need);
  }
  // Redemptions and negative adjustments come straight here and use the oldest layers first; a
  // reversal or expiry brings only what its own pass could not cover.
  for (auto& l : layers)
    if (need > 0) take(l, need);
  // Need left over when the layers run out is dropped: no debt is carried.
}

}  // namespace

// Example: 100 points expiring 2024-03-01 and 50 expiring 2024-06-01, then 30 redeemed, leave 70
// and 50. A run on 2024-03-02 posts -70. The next run replays that posting against the first
// layer, finds 0 left there and posts nothing.
Result<std::int64_t> expire_loyalty_points(db::Connection& conn, std::string_view today, std::string_view at) {
  const auto settings = QX_TRY(db::settings::read_retail_settings(conn));
  if (settings.loyaltyExpiryDays < 1) return std::int64_t{0};

  const auto ledger = QX_TRY(db::loyalty::read_loyalty_ledger(conn));
  std::map<std::int64_t, std::vector<Layer>> accounts;
  for (const auto& p : ledger) replay(accounts[p.account_id], p);

  std::int64_t total = 0;
  for (const auto& [account, layers] : accounts) {
    std::int64_t expired = 0;
    // The comparison is strict, so points stay usable on the expiry date itself and lapse the day
    // after.
    for (const auto& l : layers)
      if (l.expires_on && *l.expires_on < today) expired += l.remaining;
    // Skipping accounts with nothing to expire keeps zero postings out of the ledger.
    if (expired < 1) continue;
    QX_CHECK(db::loyalty::post_loyalty_transaction(conn, account, std::nullopt, "expire", -expired, 0, std::nullopt,
                                                   "", at, std::nullopt));
    total += expired;
  }
  return total;
}

std::optional<std::string> loyalty_expiry_date(bool applies, std::string_view business_date, std::int64_t days) {
  if (!applies) return std::nullopt;
  auto d = parse_date(business_date);
  if (!d) return std::nullopt;
  auto e = calendar::add_days(*d, days);
  if (!e) return std::nullopt;
  return format_date(*e);
}

// The redemption is posted before the earning, so a replay in that order takes the spent points
// from earlier layers and not from those this bill brings.
Status post_bill_loyalty(db::Connection& conn, std::int64_t invoice_id, std::int64_t customer_id,
                         std::int64_t points_redeemed, std::int64_t discount_paisa, std::int64_t points_earned,
                         std::string_view business_date, std::string_view at, std::int64_t user_id) {
  if (points_redeemed <= 0 && points_earned <= 0) return {};
  const auto account = QX_TRY(db::loyalty::ensure_loyalty_account(conn, customer_id, at));
  if (points_redeemed > 0)
    QX_CHECK(db::loyalty::post_loyalty_transaction(conn, account, invoice_id, "redeem", -points_redeemed,
                                                   discount_paisa, std::nullopt, "", at, user_id));
  const auto settings = QX_TRY(db::settings::read_retail_settings(conn));
  // The date is fixed when the points are earned; a later change of the setting does not move it.
  // With a setting below 1 the points get no date.
  const auto expiry =
      loyalty_expiry_date(settings.loyaltyExpiryDays >= 1, business_date, settings.loyaltyExpiryDays);
  if (points_earned > 0)
    QX_CHECK(db::loyalty::post_loyalty_transaction(conn, account, invoice_id, "earn", points_earned, 0, expiry, "",
                                                   at, user_id));
  return {};
}

Result<db::loyalty::LoyaltyView> load_loyalty_view(db::Connection& conn, std::int64_t customer_id) {
  const auto settings = QX_TRY(db::settings::read_retail_settings(conn));
  db::loyalty::LoyaltyView v;
  v.customerId = customer_id;
  v.points = QX_TRY(db::loyalty::get_loyalty_balance(conn, customer_id));
  v.cardNo = QX_TRY(db::loyalty::read_loyalty_card(conn, customer_id));
  v.history = QX_TRY(db::loyalty::read_loyalty_history(conn, customer_id, 200));
  // Dividing by 1 leaves the plain product of points and point value; an error from the helper is
  // passed on.
  v.valuePaisa = QX_TRY(mul_div_round(v.points, settings.loyaltyPointValuePaisa, 1));
  v.minRedeemPoints = settings.loyaltyMinRedeemPoints;
  return v;
}

// A positive adjustment is posted without an expiry date, so the expiry job leaves those points
// alone. A negative one uses up the oldest layers on replay.
Result<db::loyalty::LoyaltyView> adjust_loyalty(db::Connection& conn, const UserPublic& user,
                                                std::int64_t customer_id, std::int64_t points, std::string_view why,
                                                std::string_view at) {
  QX_CHECK(modules::require_module(conn, modules::Module::loyalty));
  if (points == 0 || points > 1000000 || points < -1000000) return AppError::validation("errors.loyaltyPoints");
  const auto balance = QX_TRY(db::loyalty::get_loyalty_balance(conn, customer_id));
  // With a balance of 40, -40 is accepted and leaves 0, while -41 is refused.
  if (balance + points < 0) return AppError::validation("errors.loyaltyPoints");
  const auto account = QX_TRY(db::loyalty::ensure_loyalty_account(conn, customer_id, at));
  QX_CHECK(db::loyalty::post_loyalty_transaction(conn, account, std::nullopt, "adjust", points, 0, std::nullopt, why, at,
                                                 user.id));
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     audit::AuditEntry{"loyalty_adjust", "customer", customer_id, std::nullopt,
                                                       wire::json{{"points", points}}, std::string(why)}));
  return load_loyalty_view(conn, customer_id);
}

Result<db::loyalty::LoyaltyView> set_loyalty_card(db::Connection& conn, const UserPublic& user,
                                                  std::int64_t customer_id, std::string_view card,
                                                  std::string_view at) {
  QX_CHECK(modules::require_module(conn, modules::Module::loyalty));
  if (QX_TRY(db::loyalty::is_loyalty_card_taken(conn, card, customer_id))) return AppError::validation("errors.loyaltyCard");
  // Read before the new number is stored, as the audit entry needs the old one.
  const auto before = QX_TRY(db::loyalty::read_loyalty_card(conn, customer_id));
  const auto account = QX_TRY(db::loyalty::ensure_loyalty_account(conn, customer_id, at));
  QX_CHECK(db::loyalty::set_loyalty_card_no(conn, account, card, at));
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      audit::AuditEntry{"loyalty_card", "customer", customer_id, wire::json{{"cardNo", before}},
                        wire::json{{"cardNo", card}}, std::nullopt}));
  return load_loyalty_view(conn, customer_id);
}

}  // namespace qalix::services::loyalty
