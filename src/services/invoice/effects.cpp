/*
 * Books what a computed bill causes beyond its own rows: stock, services, rewards, warranties,
 * commissions, the vehicle, collected balance and the customer's visit. Priced lines, draft lines,
 * line totals and line ids run in parallel, index i being the same bill line in each, and the
 * loops end at the shortest list they read. The lines must be written first, because lots, sold
 * serials, warranties and commissions are stored under their ids. Steps that take a `BillPass`
 * clear or rewrite their earlier result when it is `again`; the stock and service steps rely on
 * the caller having reversed the old bill before.
 */
#include "services/invoice/effects.h"

#include <algorithm>
#include <string>

#include "core/arith.h"
#include "core/search.h"
#include "core/stock_marks.h"
#include "core/text.h"
#include "db/repo/customer_payments.h"
#include "db/repo/customers/customers.h"
#include "db/repo/invoice_store.h"
#include "db/repo/lookups.h"
#include "db/repo/memberships.h"
#include "db/repo/settings.h"
#include "db/repo/stock.h"
#include "services/calendar.h"
#include "services/customer_balance.h"
#include "services/due.h"
#include "services/jobcards.h"
#include "services/loyalty.h"
#include "services/modules.h"
#include "services/stock.h"
#include "services/time.h"
#include "services/warranty.h"

namespace qalix::services::invoice {

namespace {

// The refusal for a quantity that cannot be negated and for a unit margin that does not fit 64
// bits.
AppError quantity_too_large() { return AppError::validation("errors.quantity"); }

// Whole units of a quantity, at least one (2500 → 2, 500 → 1).
std::int64_t whole_units(std::int64_t qty_milli) { return std::max<std::int64_t>(1, qty_milli / 1000); }

// The part shared by the bill's stock movements. The caller still has to set the variant, the
// signed quantity and the unit cost, and the batch or serial where there is one; out of stock is
// negative, into stock positive.
stock::StockMovement movement(std::int64_t invoice_id, std::int64_t warehouse_id, std::string_view kind,
                              std::int64_t user_id, std::string_view at, std::string_view business_date) {
  stock::StockMovement m;
  m.warehouse_id = warehouse_id;
  m.kind = kind;
  m.source_type = "invoice";
  m.source_id = invoice_id;
  m.reason = "";
  m.user_id = user_id;
  m.at = at;
  m.business_date = business_date;
  return m;
}

// Whether the line's item is sold by serial while the serials module is on.
Result<bool> sold_by_serial(db::Connection& conn, std::int64_t variant, bool serials_on) {
  if (!serials_on) return false;
  auto traits = QX_TRY(db::stock::read_traits(conn, variant));
  if (!traits) return AppError::database("Query returned no rows");
  return traits->is_serialized;
}

// A unit is named on one line of a bill at most: one bill never sells and
// buys back the same phone, whichever items its lines name it under.
// `on_bill` holds the serial search keys its earlier lines named.
Status name_unit_once(std::vector<std::string>& on_bill, std::string key) {
  if (std::find(on_bill.begin(), on_bill.end(), key) != on_bill.end())
    return AppError::validation("errors.serialInvalid");
  on_bill.push_back(std::move(key));
  return {};
}

// The portions a sold line takes: one per serial, per batch, or one plain.
Result<std::vector<stock::StockLot>> choose_portions(db::Connection& conn, const PricedLine& line,
                                                     const DraftLine& draft_line, std::int64_t item_id,
                                                     std::int64_t warehouse_id, bool serials_on, bool batches_on,
                                                     std::vector<std::string>& on_bill, std::string_view at,
                                                     std::string_view business_date) {
  // The caller has checked that the line names a variant. Serials are tried before batches, so an
  // item with both traits is sold by serial while that module is on; with a module off, its trait
  // is ignored.
  const std::int64_t variant = *line.variant_id;
  auto traits = QX_TRY(db::stock::read_traits(conn, variant));
  if (!traits) return AppError::database("Query returned no rows");
  std::vector<stock::StockLot> portions;
  if (serials_on && traits->is_serialized) {
    for (const auto& typed : draft_line.serials) {
      const std::string_view text = text::trim(typed);
      if (text.empty()) continue;
      // Looked up in the selling warehouse and under this line's variant; when nothing is found, a
      // second call works out which refusal to give.
      const auto serial = QX_TRY(stock::find_typed_serial_in_stock(conn, variant, text, warehouse_id));
      if (!serial) return stock::serial_not_in_stock(conn, variant, text);
      QX_CHECK(name_unit_once(on_bill, stock::typed_serial_key(text)));
      // Marked at once, so the same serial twice on one bill is refused the second time.
      QX_CHECK(db::stock::mark_serial_sold(conn, *serial, item_id, at));
      // One serial is one whole unit, 1000 in thousandths.
      portions.push_back({std::nullopt, *serial, 1000});
    }
    const auto count = static_cast<std::int64_t>(portions.size());
    // The serials must cover the line exactly: three serials give 3000 and fit a quantity of 3000,
    // while 2500 or 4000 is refused. The first test keeps the multiplication from overflowing. By
    // now the serials are already marked sold, so a refusal here depends on the caller's rollback.
    if (count > INT64_MAX / 1000 || count * 1000 != line.qty_milli) return AppError::validation("errors.serialsCount");
    return portions;
  }
  if (batches_on && traits->has_batches) {
    if (draft_line.batchId) {
      // A batch chosen at the counter must belong to the variant sold. It then carries the whole
      // quantity as one portion; without a choice, the allocation below may split the line over
      // several batches.
      if (!QX_TRY(db::stock::batch_of_variant(conn, *draft_line.batchId, variant)))
        return AppError::validation("errors.batchGone");
      portions.push_back({draft_line.batchId, std::nullopt, line.qty_milli});
      return portions;
    }
    return stock::allocate_sale(conn, variant, warehouse_id, line.qty_milli, business_date);
  }
  portions.push_back({std::nullopt, std::nullopt, line.qty_milli});
  return portions;
}

// The units a buy-back line of an item sold by serial brings in, one a
// serial, in the order typed (blank texts skipped): each comes into stock by
// the door every bring-in shares, as bought from a customer (bring_unit_in:
// a new serial gets its row, a unit this item sold ends that sale's claims;
// one the shop holds, in stock or back damaged or set aside, and one live
// under another item are refused naming it). "errors.serialsCount" when
// they are not one a unit bought.
Result<std::vector<std::int64_t>> take_in_bought_units(db::Connection& conn, std::int64_t variant,
                                                       std::int64_t bought, const DraftLine& draft_line,
                                                       std::int64_t warehouse_id, std::vector<std::string>& on_bill,
                                                       std::string_view at) {
  const auto typed = stock::collect_clean_serials(draft_line.serials);
  // Compared in 128 bits, so the product cannot overflow: two serials match a bought quantity of
  // 2000. Unlike on a sold line, the count is settled before the first unit is touched.
  if (static_cast<__int128>(typed.size()) * 1000 != bought) return AppError::validation("errors.serialsCount");
  std::vector<std::int64_t> units;
  for (const auto& text : typed) {
    const Serial serial = QX_TRY(Serial::check(text));
    // The key is noted before the unit comes in. `on_bill` also holds the serials sold on earlier
    // lines, so a unit sold further up is refused here instead of being taken straight back into
    // stock.
    QX_CHECK(name_unit_once(on_bill, serial.key()));
    const auto unit =
        QX_TRY(stock::bring_unit_in(conn, variant, serial, warehouse_id, at, stock::IncomingFrom::customer));
    units.push_back(unit);
  }
  return units;
}

}  // namespace

// Moves stock line by line: a product goes out, a package uses up its supplies, a buy-back comes
// in, and other kinds move nothing. It does not undo an earlier run, so a correction calls
// `reverse_invoice_stock` first; otherwise the old movements would count beside the new ones. The
// line ids must be those just written for these lines.
Status record_invoice_stock(db::Connection& conn, std::int64_t invoice_id, std::int64_t warehouse_id,
                            const std::vector<PricedLine>& lines, const std::vector<std::int64_t>& item_ids,
                            const std::vector<DraftLine>& draft_lines, bool allow_below_zero, std::int64_t user_id,
                            std::string_view at, std::string_view business_date) {
  const bool serials_on = QX_TRY(modules::read_module_enabled(conn, "serials"));
  const bool batches_on = QX_TRY(modules::read_module_enabled(conn, "batches_expiry"));
  const std::size_t n = std::min({lines.size(), item_ids.size(), draft_lines.size()});
  std::vector<std::string> on_bill;  // the serial keys named on the bill so far
  for (std::size_t i = 0; i < n; ++i) {
    const PricedLine& line = lines[i];
    if (line.kind == LineKind::product && line.variant_id) {
      const auto portions = QX_TRY(choose_portions(conn, line, draft_lines[i], item_ids[i], warehouse_id, serials_on,
                                                   batches_on, on_bill, at, business_date));
      for (const auto& p : portions) {
        // Each portion is stored twice over: as a lot of the line, which tells what was sold on
        // it, and as a movement, which changes the stock. Two batches of 1000 and 500 give two
        // lots and movements of -1000 and -500.
        QX_CHECK(db::invoice_store::insert_item_lot(conn, item_ids[i], p.batch_id, p.serial_id, p.qty_milli, at));
        auto m = movement(invoice_id, warehouse_id, "sale", user_id, at, business_date);
        m.variant_id = *line.variant_id;
        m.batch_id = p.batch_id;
        m.serial_id = p.serial_id;
        m.qty_milli = -p.qty_milli;
        m.unit_cost_paisa = line.cost_paisa;
        // A portion with a serial may pass below zero whatever the setting says, since that unit
        // was itself found in stock; for other portions the shop's setting decides.
        QX_CHECK(stock::apply_stock_movement(conn, m, p.serial_id.has_value() || allow_below_zero));
      }
    } else if (line.kind == LineKind::package && line.product_id) {
      for (const auto& supply : QX_TRY(db::invoice_store::load_package_supplies(conn, *line.product_id))) {
        // Both quantities are in thousandths, so one factor is divided out: two packages (2000)
        // that each take 500 of a supply use 1000 of it.
        const auto used = QX_TRY(mul_div_round(line.qty_milli, supply.qty_milli, 1000));
        auto m = movement(invoice_id, warehouse_id, "supply_use", user_id, at, business_date);
        m.variant_id = supply.variant_id;
        // The lowest 64-bit value has no positive counterpart, so it is refused before the sign is
        // turned.
        if (used == INT64_MIN) return quantity_too_large();
        m.qty_milli = -used;
        // A supply has no line of its own on the bill, so its cost is read from the variant at
        // this moment. Supplies may go below zero regardless of the shop's setting, so a missing
        // one does not stop the sale.
        m.unit_cost_paisa = QX_TRY(stock::read_variant_cost(conn, supply.variant_id));
        QX_CHECK(stock::apply_stock_movement(conn, m, true));
      }
    } else if (line.kind == LineKind::buyback && line.variant_id) {
      if (line.qty_milli == INT64_MIN) return quantity_too_large();
      // A buy-back line carries a negative quantity: -2000 on the bill is 2000 coming into stock.
      const std::int64_t bought = -line.qty_milli;
      // Done before the movement below, while the stock does not yet include the units bought.
      QX_CHECK(stock::update_average_cost(conn, *line.variant_id, bought, line.cost_paisa, at));
      auto m = movement(invoice_id, warehouse_id, "buyback", user_id, at, business_date);
      m.variant_id = *line.variant_id;
      m.qty_milli = bought;
      m.unit_cost_paisa = line.cost_paisa;
      // Without serials the whole quantity enters as one movement, and no lot is written for the
      // line.
      if (!QX_TRY(sold_by_serial(conn, *line.variant_id, serials_on))) {
        QX_CHECK(stock::apply_stock_movement(conn, m, true));
        continue;
      }
      // Each unit is a lot of the line with the line's sign, so the bill
      // shows and a correction reopens the serials it took in.
      m.qty_milli = 1000;
      // All units of the line are brought in before the first lot is written. The same movement is
      // then reused for each unit, with only the serial changing.
      for (const auto unit : QX_TRY(take_in_bought_units(conn, *line.variant_id, bought, draft_lines[i], warehouse_id,
                                                          on_bill, at))) {
        QX_CHECK(db::invoice_store::insert_item_lot(conn, item_ids[i], std::nullopt, unit, -1000, at));
        m.serial_id = unit;
        QX_CHECK(stock::apply_stock_movement(conn, m, true));
      }
    }
  }
  return {};
}

// Handles what the lines do as services: tyres fitted, memberships sold, membership uses, and last
// the job card the bill closes. A correction must have run `reverse_invoice_effects` before,
// because the rows are only added here.
Status record_invoice_services(db::Connection& conn, std::int64_t invoice_id, const InvoiceDraft& draft,
                               const std::vector<PricedLine>& lines, const std::vector<std::int64_t>& item_ids,
                               std::string_view business_date, std::string_view at) {
  const std::size_t n = std::min({lines.size(), item_ids.size(), draft.lines.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const PricedLine& line = lines[i];
    const DraftLine& dl = draft.lines[i];
    // Tyre positions count only on a bill with a vehicle; without one they are passed over, not
    // refused.
    if (draft.vehicleId)
      for (const auto& position : dl.tyrePositions)
        QX_CHECK(db::invoice_store::fit_tyre(conn, *draft.vehicleId, invoice_id, item_ids[i], position, line.variant_id,
                                             draft.odometerKm, business_date, at));

    if (line.kind == LineKind::membership) {
      if (!line.product_id) return AppError::database("Query returned no rows");
      const auto plan = QX_TRY(db::memberships::load_membership_plan(conn, *line.product_id));
      std::optional<std::string> ends_on;
      // A plan without a number of days gives a membership with no end date. With days, the end is
      // the business date plus that number, and a date the calendar cannot give is refused.
      if (plan.days) {
        const auto start = time::parse_date(business_date);
        const auto end = start ? calendar::add_days(*start, *plan.days) : std::nullopt;
        if (!end) return AppError::validation("errors.membershipDays");
        ends_on = time::format_date(*end);
      }
      // A membership needs the bill's customer (the computation refuses it without one).
      if (!draft.customerId) return AppError::database("NOT NULL constraint failed: memberships.customer_id");
      db::memberships::NewMembership m;
      m.customer_id = *draft.customerId;
      m.vehicle_id = draft.vehicleId;
      m.plan_product_id = *line.product_id;
      m.kind = plan.kind ? std::string_view(*plan.kind) : std::string_view("count");
      m.washes_total = plan.washes;
      m.starts_on = business_date;
      m.ends_on = ends_on;
      m.invoice_id = invoice_id;
      // One membership is stored for each whole unit, all with the same dates, so a quantity of
      // 2000 makes two.
      for (std::int64_t k = whole_units(line.qty_milli); k > 0; --k)
        QX_CHECK(db::memberships::insert_membership(conn, m, at));
    } else if (line.kind == LineKind::package && dl.membershipId) {
      QX_CHECK(db::memberships::insert_membership_usage(conn, *dl.membershipId, invoice_id, item_ids[i],
                                                        business_date, whole_units(line.qty_milli)));
      // Follows the insert, so that the recount meets the use just stored.
      QX_CHECK(db::memberships::recount_membership_usage(conn, *dl.membershipId, at));
    }
  }
  if (draft.jobCardId) {
    QX_CHECK(jobcards::deliver_with_invoice(conn, *draft.jobCardId, invoice_id, at));
    QX_CHECK(db::invoice_store::set_invoice_job_card(conn, invoice_id, draft.jobCardId));
  }
  return {};
}

// Stores the coupon use, the loyalty points and the warranties of a bill. Without a customer no
// points are posted, but coupon and warranties are still written, with the customer left empty.
Status record_rewards_and_warranties(db::Connection& conn, std::int64_t invoice_id, const InvoiceDraft& draft,
                                     const ComputedInvoice& bill, const std::vector<std::int64_t>& item_ids,
                                     std::string_view business_date, std::string_view at, std::int64_t user_id,
                                     BillPass pass) {
  if (bill.coupon)
    QX_CHECK(db::invoice_store::insert_coupon_redemption(conn, bill.coupon->coupon_id, invoice_id, draft.customerId,
                                                         bill.coupon->discount_paisa, at));
  // A new bill's row was inserted with its coupon and points. A correction has to write them
  // again, and passes no coupon when the new draft has none, so the old one does not stay on the
  // invoice.
  if (pass == BillPass::again)
    QX_CHECK(db::invoice_store::set_invoice_rewards(
        conn, invoice_id, bill.coupon ? std::optional<std::int64_t>(bill.coupon->coupon_id) : std::nullopt,
        bill.loyalty_points_redeemed));
  if (draft.customerId)
    QX_CHECK(loyalty::post_bill_loyalty(conn, invoice_id, *draft.customerId, bill.loyalty_points_redeemed,
                                        bill.loyalty_discount_paisa, bill.loyalty_points_earned, business_date, at,
                                        user_id));
  const std::size_t n = std::min(bill.priced_lines.size(), item_ids.size());
  for (std::size_t i = 0; i < n; ++i) {
    const PricedLine& line = bill.priced_lines[i];
    // Warranties come only from product lines that name a product; services, packages, memberships
    // and buy-backs give none.
    if (line.kind != LineKind::product || !line.product_id) continue;
    QX_CHECK(warranty::create_line_warranties(conn, item_ids[i], *line.product_id, line.qty_milli, true,
                                              draft.customerId, business_date, at));
  }
  return {};
}

namespace {

// The product or category commission of one line, before it is shared.
Result<std::int64_t> product_commission(const db::invoice_store::CommissionRule& rule, const PricedLine& line,
                                        const LineTotals& totals) {
  if (rule.kind != "percent" && rule.kind != "fixed") return std::int64_t{0};
  // The cost is per stock unit but the price per unit sold, so the cost is scaled first. At cost
  // 500 and factor 12000 the unit sold costs 6000; charged at 7000 it leaves 1000, and two of them
  // (2000) a margin of 2000.
  const auto unit_cost = QX_TRY(mul_div_round(line.cost_paisa, line.unit_factor_milli, 1000));
  const std::int64_t qty = line.sale_qty_milli.value_or(line.qty_milli);
  std::int64_t per_unit = 0;
  if (__builtin_sub_overflow(totals.chargedPricePaisa, unit_cost, &per_unit)) return quantity_too_large();
  const auto margin = QX_TRY(mul_div_round(per_unit, qty, 1000));
  if (rule.kind == "percent") {
    // A percentage needs a real margin: a line sold at or below cost, or one with no known cost,
    // earns nothing. Otherwise the rule's value is in hundredths of a percent, so 500 on a margin
    // of 2000 gives 100.
    if (totals.chargedPricePaisa <= unit_cost || line.cost_paisa <= 0) return std::int64_t{0};
    return mul_div_round(margin, rule.value, 10000);
  }
  // The fixed amount goes by the stock quantity, not the quantity sold: 24000 at 10 a unit gives
  // 240. It is paid whole or not at all, never cut down to the margin. With no known cost there is
  // no margin to hold it against, so it is paid.
  const auto fixed = QX_TRY(mul_div_round(line.qty_milli, rule.value, 1000));
  if (line.cost_paisa <= 0) return fixed;
  return fixed <= margin ? fixed : 0;
}

}  // namespace

// Writes two separate commissions: labour for the staff named on a line, and product commission
// shared by those credited with the bill. Labour needs a service line without a product and the
// other a line with one, so no line earns both.
Status record_staff_commissions(db::Connection& conn, std::int64_t invoice_id,
                                const std::vector<std::int64_t>& item_ids, const std::vector<PricedLine>& lines,
                                const std::vector<LineTotals>& line_totals, const InvoiceDraft& draft,
                                std::int64_t user_id, std::string_view business_date, std::string_view at,
                                BillPass pass) {
  if (pass == BillPass::again) QX_CHECK(db::invoice_store::reverse_invoice_commissions(conn, invoice_id, at));
  const auto labour_bp = QX_TRY(db::settings::read_setting_int(conn, db::settings::IntSetting::labour_commission_bp));

  const std::size_t n = std::min({lines.size(), line_totals.size(), item_ids.size()});
  const std::size_t with_draft = std::min(n, draft.lines.size());
  for (std::size_t i = 0; i < with_draft; ++i) {
    const PricedLine& line = lines[i];
    const auto staff = draft.lines[i].staffId;
    if (line.product_id || line.kind != LineKind::service || labour_bp <= 0 || !staff) continue;
    const auto amount = QX_TRY(mul_div_round(line_totals[i].lineTotalPaisa, labour_bp, 10000));
    if (amount <= 0) continue;
    QX_CHECK(db::invoice_store::insert_commission(
        conn, {invoice_id, item_ids[i], draft.jobCardId, *staff, business_date, "labour", amount}, at));
  }

  // Only the product commission hangs on this module; the labour rows above depend on their rate
  // alone and are already written.
  if (!QX_TRY(modules::read_module_enabled(conn, "commission"))) return {};
  // The first source that names somebody wins: the service men, else the sales person, else the
  // staff record of the signed-in user. They are not added together, and with none of them no
  // product commission is written.
  std::vector<std::int64_t> credited(draft.serviceMen.begin(), draft.serviceMen.end());
  if (credited.empty() && draft.salesPersonId) credited.push_back(*draft.salesPersonId);
  if (credited.empty())
    if (auto own = QX_TRY(db::invoice_store::find_user_staff_id(conn, user_id))) credited.push_back(*own);
  if (credited.empty()) return {};
  const std::vector<std::int64_t> equal(credited.size(), 1);

  for (std::size_t i = 0; i < n; ++i) {
    const PricedLine& line = lines[i];
    const bool kind_earns =
        line.kind == LineKind::product || line.kind == LineKind::service || line.kind == LineKind::package;
    if (!kind_earns || !line.product_id) continue;
    const auto rule = QX_TRY(db::invoice_store::load_commission_rule(conn, *line.product_id));
    const auto amount = QX_TRY(product_commission(rule, line, line_totals[i]));
    if (amount <= 0) continue;
    // Equal weights split the amount without losing a paisa: 100 among three people gives two
    // shares of 33 and one of 34. Rows from percent and fixed rules are both stored as "fixed".
    const auto shares = apportion_largest_remainder(amount, equal);
    for (std::size_t s = 0; s < credited.size(); ++s)
      QX_CHECK(db::invoice_store::insert_commission(
          conn, {invoice_id, item_ids[i], std::nullopt, credited[s], business_date, "fixed", shares[s]}, at));
  }
  return {};
}

Status update_vehicle_visit(db::Connection& conn, std::int64_t invoice_id, const InvoiceDraft& draft,
                            const ComputedInvoice& bill, std::string_view business_date, std::string_view at,
                            std::int64_t user_id) {
  if (!draft.vehicleId) return {};
  const std::int64_t vehicle = *draft.vehicleId;
  // An older bill (an edit of an earlier day) leaves the vehicle's current
  // figures to the latest live bill; only its own reading is replaced.
  if (!QX_TRY(db::customers::vehicle_has_later_bill(conn, vehicle, invoice_id, business_date))) {
    db::customers::VehicleVisit v;
    v.business_date = business_date;
    v.odometer_km = draft.odometerKm;
    v.interval_km = draft.intervalKm;
    v.next_due_km = bill.next_due_km;
    v.expected_visit_date = bill.expected_visit_date;
    v.daily_km = bill.daily_km;
    QX_CHECK(db::customers::record_vehicle_visit(conn, vehicle, invoice_id, v, at, user_id));
  }
  // Runs for an older bill too, so a corrected odometer still replaces the reading this bill left.
  return db::customers::replace_invoice_mileage(conn, vehicle, invoice_id, draft.odometerKm, business_date, at);
}

Status record_balance_collection(db::Connection& conn, std::int64_t invoice_id, const InvoiceDraft& draft,
                                 std::string_view business_date, std::string_view at, std::int64_t user_id,
                                 BillPass pass) {
  // Comes before the amount is looked at, so a correction that no longer collects anything still
  // takes the earlier collection back.
  if (pass == BillPass::again)
    QX_CHECK(db::customer_payments::retire_bill_collections(conn, invoice_id, at, user_id, "invoice edited"));
  if (draft.collectPreviousPaisa < 1) return {};
  if (!draft.customerId) return AppError::database("NOT NULL constraint failed: customer_payments.customer_id");
  // Without a chosen payment type the collection is booked as cash.
  const auto type = draft.collectPreviousTypeId ? draft.collectPreviousTypeId->value()
                                                : QX_TRY(db::lookups::get_cash_payment_type_id(conn));
  return db::customer_payments::insert_bill_collection(conn, invoice_id, *draft.customerId, draft.collectPreviousPaisa,
                                                       type, business_date, at, user_id);
}

// Called last, when the bill, its payments and any collection are stored, because the balance is
// refreshed here. A correction that moves the bill to another customer calls it for both, so the
// former one's balance and reminders follow as well. A walk-in bill has nobody to update.
Status update_customer_visit(db::Connection& conn, std::optional<std::int64_t> customer_id,
                             std::string_view business_date, std::string_view at) {
  if (!customer_id) return {};
  QX_CHECK(db::customers::record_customer_visit(conn, *customer_id, business_date));
  QX_CHECK(customer_balance::refresh_customer_balance(conn, *customer_id, at));
  return due::refresh_reminder_schedule(conn, customer_id, at);
}

}  // namespace qalix::services::invoice
