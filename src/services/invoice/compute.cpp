#include "services/invoice/compute.h"

#include <algorithm>
#include <array>
#include <set>

#include "core/arith.h"
#include "db/repo/users.h"
#include "core/text.h"
#include "db/repo/ledger.h"
#include "db/repo/lookups.h"
#include "db/repo/settings_invoice.h"
#include "db/repo/stock.h"
#include "services/invoice/draft.h"
#include "services/invoice/rewards.h"
#include "services/modules.h"
#include "services/stock.h"
#include "services/time.h"

namespace qalix::services::invoice {

using qalix::services::modules::Module;
using qalix::services::modules::load_enabled_modules;
using qalix::services::time::format_date;
using qalix::services::time::parse_date;
namespace {


constexpr std::array<std::string_view, 7> kTyrePositions = {"FL", "FR", "RL", "RR", "SPARE", "F", "R"};
constexpr std::int64_t kMaxOdometerKm = 5'000'000;

// What every line of one bill shares.
struct BillContext {
  db::Connection& conn;
  const InvoiceDraft& draft;
  date::year_month_day business_date;
  std::string business_date_text;
  std::optional<std::int64_t> editing_id;
  bool saving = false;
  const db::settings::InvoiceSettings& settings;
  const std::set<Module>& modules;
  std::int64_t warehouse_id = 0;

  bool on(Module m) const { return modules.count(m) != 0; }
  // The refusal of require_module, from the set read once for the bill.
  Status need(Module m) const { return on(m) ? Status{} : Status(AppError(ErrorKind::ModuleOff)); }
};

struct LineResult {
  ResolvedLine shown;
  PricedLine priced;
  TotalsLineInput totals;
  // The product's category, read with the line (coupons and points).
  std::optional<db::invoices::LineCategory> category;
};

std::optional<std::int64_t> checked_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

// `d` + `days` as "YYYY-MM-DD", or none beyond the four-digit years.
std::optional<std::string> add_days(date::year_month_day d, std::int64_t days) {
  if (days > 3'000'000 || days < -3'000'000) return std::nullopt;
  const date::year_month_day r{date::sys_days(d) + date::days(days)};
  if (!r.ok() || r.year() < date::year(1) || r.year() > date::year(9999)) return std::nullopt;
  return format_date(r);
}

Result<LineResult> resolve_labour_line(const BillContext& ctx, const DraftLine& line) {
  QX_CHECK(ctx.need(Module::services));
  const std::string_view description = line.description ? text::trim(*line.description) : std::string_view{};
  if (description.empty() || text::char_count(description) > 120 || text::has_refused_control(description) ||
      line.unitPricePaisa < 0 || line.qtyMilli < 1)
    return AppError::validation("errors.labourLine");
  if (line.staffId && !QX_TRY(db::invoices::staff_row_exists(ctx.conn, *line.staffId)))
    return AppError::validation("errors.staffGone");
  LineResult r;
  r.shown.description = std::string(description);
  r.shown.isFractional = true;
  r.shown.baseQtyMilli = line.qtyMilli;
  r.shown.unitPricePaisa = line.unitPricePaisa;
  r.priced.staff_id = line.staffId;
  r.priced.description = r.shown.description;
  r.priced.qty_milli = line.qtyMilli;
  r.priced.unit_price_paisa = line.unitPricePaisa;
  r.priced.kind = line.kind;
  r.totals = {line.qtyMilli, line.unitPricePaisa, std::nullopt, line.lineDiscountPaisa};
  return r;
}

Result<LineResult> resolve_free_service_line(const BillContext& ctx, const DraftLine& line) {
  QX_CHECK(ctx.need(Module::services));
  std::optional<std::string> name;
  if (line.freeServiceId) name = QX_TRY(db::invoices::load_active_free_service_name(ctx.conn, *line.freeServiceId));
  if (!name) return AppError::validation("errors.productGone");
  LineResult r;
  r.shown.description = *name;
  r.shown.baseQtyMilli = 1000;
  r.priced.description = *name;
  r.priced.qty_milli = 1000;
  r.priced.kind = line.kind;
  r.totals = {1000, 0, std::nullopt, 0};
  return r;
}

// What a catalogue line carries from one step to the next.
struct CatalogueFigures {
  std::vector<SaleUnitChoice> choices;    // a sold stock item's units; empty for the other kinds
  std::optional<SaleUnitChoice> sold_in;  // the unit sold in, when it is not the base unit
  bool fractional = false;                // whether the unit sold in takes fractions
  std::int64_t factor = 1000;             // the base quantity of one unit sold, in milli-units
  std::int64_t base_qty = 0;              // the line's quantity in base units
  std::int64_t price = 0;
  std::optional<std::int64_t> discounted;
  std::int64_t cost = 0;
  std::optional<std::int64_t> stock;  // what the warehouse holds to sell, for stock items
  std::int64_t expired = 0;
  std::optional<std::string> reminder_date;
  std::optional<std::int64_t> reminder_km;
  bool serialized = false;
  bool batched = false;
  bool tyre = false;
};

// The variant the line names; an inactive one only on a bill being edited,
// which may already hold it.
Result<db::invoices::LineProduct> load_catalogue_product(const BillContext& ctx, const DraftLine& line) {
  if (!line.variantId) return AppError::validation("errors.productGone");
  auto found = QX_TRY(db::invoices::load_line_product(ctx.conn, *line.variantId));
  if (!found) return AppError::validation("errors.productGone");
  if (!ctx.editing_id && !found->active) return AppError::validation("errors.productInactive");
  return std::move(*found);
}

// The unit step: the unit the line is sold in (the base unit, or one of
// `choices`) and the quantity in base units, whole where either unit is.
Result<CatalogueFigures> catalogue_unit(const DraftLine& line, const db::invoices::LineProduct& p,
                                        std::vector<SaleUnitChoice> choices) {
  CatalogueFigures f;
  f.choices = std::move(choices);
  if (line.saleUnitId && (!p.unit_id || *line.saleUnitId != *p.unit_id)) {
    for (const auto& c : f.choices)
      if (c.choice.unitId == *line.saleUnitId) {
        f.sold_in = c;
        break;
      }
    if (!f.sold_in) return AppError::validation("errors.saleUnit");
  }
  f.fractional = f.sold_in ? f.sold_in->choice.isFractional : p.unit_is_fractional;
  f.factor = f.sold_in ? f.sold_in->choice.factorMilli : 1000;
  if (!f.fractional && line.qtyMilli % 1000 != 0) return AppError::validation("errors.wholeUnits");
  const auto base_qty = mul_div_half_up(line.qtyMilli, f.factor, 1000);
  if (!base_qty || *base_qty == 0) return AppError::validation("errors.quantity");
  if (!p.unit_is_fractional && *base_qty % 1000 != 0) return AppError::validation("errors.wholeUnits");
  f.base_qty = *base_qty;
  f.cost = p.cost_paisa;
  return f;
}

// The price step: the sale unit's price, else `list_price`; the typed one
// where the shop lets prices be edited.
void catalogue_price(const BillContext& ctx, const DraftLine& line, std::int64_t list_price, CatalogueFigures& f) {
  f.price = f.sold_in ? f.sold_in->choice.pricePaisa : list_price;
  if (ctx.settings.priceEditMode == "editable") f.price = line.unitPricePaisa;
}

// The discount step: the discounted price typed on the line where each line
// takes its own, else the catalogue's for the unit sold in.
void catalogue_discount(const BillContext& ctx, const DraftLine& line, const db::invoices::LineProduct& p,
                        CatalogueFigures& f) {
  if (ctx.settings.itemizedDiscounts)
    f.discounted = paisa_of(line.discountedPricePaisa);
  else
    f.discounted = f.sold_in ? f.sold_in->discounted_price_paisa : p.discounted_price_paisa;
}

// Only a package line is taken from a membership.
Status refuse_membership_use(const DraftLine& line) {
  if (line.membershipId) return AppError::validation("errors.membershipInvalid");
  return {};
}

// A line of any kind but a package, through the unit, price and discount
// steps at the product's own price.
Result<CatalogueFigures> priced_catalogue_line(const BillContext& ctx, const DraftLine& line,
                                               const db::invoices::LineProduct& p,
                                               std::vector<SaleUnitChoice> choices) {
  auto f = QX_TRY(catalogue_unit(line, p, std::move(choices)));
  catalogue_price(ctx, line, p.retail_price_paisa, f);
  catalogue_discount(ctx, line, p, f);
  QX_CHECK(refuse_membership_use(line));
  return f;
}

// A package line taken from the customer's membership: live, his, and with
// washes left for the line's count.
Status take_from_membership(const BillContext& ctx, const DraftLine& line, CatalogueFigures& f) {
  if (!line.membershipId) return {};
  const auto m = QX_TRY(db::invoices::load_membership_for_use(ctx.conn, *line.membershipId));
  if (!m) return AppError::validation("errors.membershipGone");
  if (!ctx.draft.customerId || m->customer_id != *ctx.draft.customerId || m->status == "cancelled" ||
      (m->ends_on && *m->ends_on < ctx.business_date_text))
    return AppError::validation("errors.membershipInvalid");
  if (m->kind == "count") {
    const auto used = QX_TRY(db::invoices::count_membership_uses(ctx.conn, *line.membershipId, ctx.editing_id));
    if (static_cast<__int128>(used) + line.qtyMilli / 1000 > m->washes_total.value_or(0))
      return AppError::validation("errors.membershipUsedUp");
  }
  // The member paid for his washes when he bought the membership: a wash
  // taken from it charges nothing, whatever price or item discount the line
  // carries. Nothing is given away at the counter, so no discount limit
  // applies, and the value-based effects (tax, points, commission) see 0.
  f.price = 0;
  f.discounted.reset();
  return {};
}

// The positions a line's tyres are fitted at: only a sold product with tyre
// specs on a bill with a vehicle, each a known position, named once, and no
// more of them than tyres sold.
Status check_tyre_positions(const BillContext& ctx, const DraftLine& line, const db::invoices::LineProduct& p,
                            std::int64_t base_qty) {
  if (line.tyrePositions.empty()) return {};
  QX_CHECK(ctx.need(Module::tyre_specs));
  if (!ctx.draft.vehicleId || !QX_TRY(db::invoices::has_tyre_specs(ctx.conn, p.product_id)) ||
      line.kind != LineKind::product)
    return AppError::validation("errors.tyrePositions");
  for (const auto& pos : line.tyrePositions)
    if (std::find(kTyrePositions.begin(), kTyrePositions.end(), pos) == kTyrePositions.end())
      return AppError::validation("errors.tyrePositions");
  if (static_cast<__int128>(line.tyrePositions.size()) * 1000 > base_qty)
    return AppError::validation("errors.tyrePositions");
  for (std::size_t i = 0; i < line.tyrePositions.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (line.tyrePositions[i] == line.tyrePositions[j]) return AppError::validation("errors.tyrePositions");
  return {};
}

// Whether a sold line is taken from the batch it names, as the sale's stock
// portions take it: a batch-tracked item while the batches module is on, and
// not one sold by its serials.
bool sells_named_batch(const BillContext& ctx, const DraftLine& line, const db::invoices::LineProduct& p) {
  return line.kind == LineKind::product && line.batchId && p.has_batches && ctx.on(Module::batches_expiry) &&
         !(p.is_serialized && ctx.on(Module::serials));
}

// The stock step of a line naming its batch: the line is filled from that
// batch alone. A batch that expired before the bill's date holds nothing to
// sell; its stock is the line's expired figure, so the line is refused, or
// warned of where the shop sells below zero, as a line that only expired
// stock could fill (a bill held before its batch expired and recalled after).
Status read_named_batch_stock(const BillContext& ctx, const DraftLine& line, CatalogueFigures& f) {
  const auto named = QX_TRY(db::stock::named_batch_level(ctx.conn, *line.batchId, *line.variantId, ctx.warehouse_id));
  if (!named) return AppError::validation("errors.batchGone");
  const bool expired = named->expiry_date && *named->expiry_date < ctx.business_date_text;
  std::int64_t s = expired ? 0 : named->qty_milli;
  f.expired = expired ? std::max<std::int64_t>(named->qty_milli, 0) : 0;
  if (ctx.editing_id) {
    auto again = checked_add(
        s, QX_TRY(db::invoices::qty_on_edited_invoice_batch(ctx.conn, *ctx.editing_id, *line.variantId, *line.batchId)));
    if (!again) return AppError::validation("errors.quantity");
    s = *again;
  }
  f.stock = s;
  return {};
}

// The stock step: what the bill's warehouse holds of the variant to sell,
// with what the bill being edited already took of it.
Status read_line_stock(const BillContext& ctx, const DraftLine& line, const db::invoices::LineProduct& p,
                       CatalogueFigures& f) {
  if (sells_named_batch(ctx, line, p)) return read_named_batch_stock(ctx, line, f);
  // Batches that expired before today are not stock that can be sold: the
  // sale's allocation skips them, so the figure shown and checked does too.
  std::optional<std::string_view> cutoff;
  if (p.has_batches && ctx.on(Module::batches_expiry)) cutoff = ctx.business_date_text;
  const auto held = QX_TRY(stock::get_sellable_stock(ctx.conn, *line.variantId, ctx.warehouse_id, cutoff));
  std::int64_t s = held.sellable_milli;
  f.expired = held.expired_milli;
  if (ctx.editing_id) {
    auto again =
        checked_add(s, QX_TRY(db::invoices::qty_on_edited_invoice(ctx.conn, *ctx.editing_id, *line.variantId)));
    if (!again) return AppError::validation("errors.quantity");
    s = *again;
  }
  f.stock = s;
  return {};
}

// A sale beyond the stock: refused, or a warning where the shop sells
// without stock.
Status check_stock_covers(const BillContext& ctx, const CatalogueFigures& f, std::int64_t line_no,
                          std::vector<Warning>& warnings) {
  if (f.base_qty <= *f.stock) return {};
  if (!ctx.settings.sellZeroStock) return AppError::validation("errors.outOfStock");
  warnings.push_back({line_no, f.expired > 0 ? "pos.expiredStockWarning" : "pos.lowStockWarning"});
  return {};
}

// When the product's reminder falls due: its days after the bill's date,
// its kilometres past the bill's odometer.
Status set_line_reminders(const BillContext& ctx, const db::invoices::LineProduct& p, CatalogueFigures& f) {
  if (p.reminder_days) {
    f.reminder_date = add_days(ctx.business_date, *p.reminder_days);
    if (!f.reminder_date) return AppError::validation("errors.reminder");
  }
  if (p.reminder_km && ctx.draft.odometerKm) {
    f.reminder_km = checked_add(*ctx.draft.odometerKm, *p.reminder_km);
    if (!f.reminder_km) return AppError::validation("errors.mileage");
  }
  return {};
}

// A serialized item's line names one serial a unit: refused on save, a
// warning while the bill is written.
Status check_serial_count(const BillContext& ctx, const DraftLine& line, std::int64_t base_qty, std::int64_t line_no,
                          std::vector<Warning>& warnings) {
  std::int64_t entered = 0;
  for (const auto& s : line.serials)
    if (!text::trim(s).empty()) ++entered;
  if (static_cast<__int128>(entered) * 1000 == base_qty) return {};
  if (ctx.saving) return AppError::validation("errors.serialsCount");
  warnings.push_back({line_no, "pos.serialsNeeded"});
  return {};
}

LineResult catalogue_line_result(const DraftLine& line, const db::invoices::LineProduct& p, CatalogueFigures f) {
  LineResult r;
  auto& shown = r.shown;
  shown.description = p.description;
  shown.name2 = p.name_2;
  shown.code = p.code;
  shown.unitCode = f.sold_in ? std::optional<std::string>(f.sold_in->choice.code) : p.unit_code;
  shown.isFractional = f.fractional;
  shown.baseUnitCode = p.unit_code;
  shown.baseQtyMilli = f.base_qty;
  if (f.choices.size() > 1)
    for (const auto& c : f.choices) shown.units.push_back(c.choice);
  shown.unitPricePaisa = f.price;
  shown.stockMilli = f.stock;
  shown.expiredMilli = f.expired;
  shown.serialized = f.serialized;
  shown.batched = f.batched;
  shown.tyre = f.tyre;

  auto& priced = r.priced;
  priced.product_id = p.product_id;
  priced.variant_id = line.variantId;
  priced.unit_id = p.unit_id;
  if (f.sold_in) {
    priced.sale_unit_id = f.sold_in->choice.unitId;
    priced.sale_qty_milli = line.qtyMilli;
  }
  priced.reminder_due_km = f.reminder_km;
  priced.description = p.description;
  priced.vehicle_type = line.vehicleType;
  priced.reminder_due_date = std::move(f.reminder_date);
  priced.qty_milli = f.base_qty;
  priced.unit_price_paisa = f.price;
  priced.cost_paisa = f.cost;
  priced.unit_factor_milli = f.factor;
  priced.kind = line.kind;

  r.totals = {line.qtyMilli, f.price, f.discounted, line.membershipId ? 0 : line.lineDiscountPaisa.value()};
  r.category = p.category;
  return r;
}

// A stock item sold, in any of its sale units, from the warehouse's stock.
Result<LineResult> resolve_stock_sale_line(const BillContext& ctx, const DraftLine& line,
                                           const db::invoices::LineProduct& p, std::int64_t line_no,
                                           std::vector<Warning>& warnings) {
  if (p.kind != "stock" || line.qtyMilli <= 0) return AppError::validation("errors.quantity");
  auto choices = QX_TRY(sale_unit_choices_for(ctx.conn, p.product_id, p.unit_id, p.retail_price_paisa,
                                              p.discounted_price_paisa, p.unit_code, p.unit_is_fractional));
  auto f = QX_TRY(priced_catalogue_line(ctx, line, p, std::move(choices)));
  QX_CHECK(check_tyre_positions(ctx, line, p, f.base_qty));
  QX_CHECK(read_line_stock(ctx, line, p, f));
  QX_CHECK(check_stock_covers(ctx, f, line_no, warnings));
  QX_CHECK(set_line_reminders(ctx, p, f));
  f.serialized = p.is_serialized && ctx.on(Module::serials);
  f.batched = p.has_batches && ctx.on(Module::batches_expiry);
  if (f.serialized) QX_CHECK(check_serial_count(ctx, line, f.base_qty, line_no, warnings));
  f.tyre = ctx.on(Module::tyre_specs) && QX_TRY(db::invoices::has_tyre_specs(ctx.conn, p.product_id));
  return catalogue_line_result(line, p, std::move(f));
}

// A stock item bought back from the customer: a negative quantity, costed at
// what the shop pays for it. An item sold by serial comes in by its serials,
// one a unit, named as on a sale line.
Result<LineResult> resolve_buyback_line(const BillContext& ctx, const DraftLine& line,
                                        const db::invoices::LineProduct& p, std::int64_t line_no,
                                        std::vector<Warning>& warnings) {
  if (p.kind != "stock" || line.qtyMilli >= 0) return AppError::validation("errors.quantity");
  if (!p.allow_purchase) return AppError::validation("errors.buybackNotAllowed");
  auto f = QX_TRY(priced_catalogue_line(ctx, line, p, {}));
  QX_CHECK(check_tyre_positions(ctx, line, p, f.base_qty));
  QX_CHECK(read_line_stock(ctx, line, p, f));
  QX_CHECK(set_line_reminders(ctx, p, f));
  f.serialized = p.is_serialized && ctx.on(Module::serials);
  if (f.serialized) QX_CHECK(check_serial_count(ctx, line, -f.base_qty, line_no, warnings));
  f.cost = f.discounted ? std::min(f.price, *f.discounted) : f.price;
  return catalogue_line_result(line, p, std::move(f));
}

// A line that moves no stock and takes no membership: a catalogue service,
// or a membership plan sold.
Result<LineResult> resolve_unstocked_line(const BillContext& ctx, const DraftLine& line,
                                          const db::invoices::LineProduct& p) {
  auto f = QX_TRY(priced_catalogue_line(ctx, line, p, {}));
  QX_CHECK(check_tyre_positions(ctx, line, p, f.base_qty));
  QX_CHECK(set_line_reminders(ctx, p, f));
  return catalogue_line_result(line, p, std::move(f));
}

Result<LineResult> resolve_catalogue_service_line(const BillContext& ctx, const DraftLine& line,
                                                  const db::invoices::LineProduct& p) {
  if (p.kind != "service") return AppError::validation("errors.quantity");
  QX_CHECK(ctx.need(Module::services));
  return resolve_unstocked_line(ctx, line, p);
}

// A membership plan sold to the bill's customer.
Result<LineResult> resolve_membership_plan_line(const BillContext& ctx, const DraftLine& line,
                                                const db::invoices::LineProduct& p) {
  if (p.kind != "membership") return AppError::validation("errors.quantity");
  QX_CHECK(ctx.need(Module::wash_packages));
  if (!ctx.draft.customerId) return AppError::validation("errors.membershipCustomer");
  if (!QX_TRY(db::invoices::is_membership_plan(ctx.conn, p.product_id)))
    return AppError::validation("errors.membershipPlan");
  return resolve_unstocked_line(ctx, line, p);
}

// A wash package: priced for the line's vehicle type where it has a tier,
// and free when taken from the customer's membership.
Result<LineResult> resolve_package_line(const BillContext& ctx, const DraftLine& line,
                                        const db::invoices::LineProduct& p) {
  if (p.kind != "package") return AppError::validation("errors.quantity");
  QX_CHECK(ctx.need(Module::wash_packages));
  auto f = QX_TRY(catalogue_unit(line, p, {}));
  std::optional<std::int64_t> tier;
  if (line.vehicleType) tier = QX_TRY(db::invoices::package_price_for(ctx.conn, p.product_id, *line.vehicleType));
  catalogue_price(ctx, line, tier.value_or(p.retail_price_paisa), f);
  catalogue_discount(ctx, line, p, f);
  QX_CHECK(take_from_membership(ctx, line, f));
  QX_CHECK(check_tyre_positions(ctx, line, p, f.base_qty));
  QX_CHECK(set_line_reminders(ctx, p, f));
  return catalogue_line_result(line, p, std::move(f));
}

// A line naming a catalogue variant, resolved by its kind; a kind the
// product is not is refused.
Result<LineResult> resolve_catalogue_line(const BillContext& ctx, const DraftLine& line, std::int64_t line_no,
                                          std::vector<Warning>& warnings) {
  const auto p = QX_TRY(load_catalogue_product(ctx, line));
  switch (line.kind) {
    case LineKind::product: return resolve_stock_sale_line(ctx, line, p, line_no, warnings);
    case LineKind::buyback: return resolve_buyback_line(ctx, line, p, line_no, warnings);
    case LineKind::service: return resolve_catalogue_service_line(ctx, line, p);
    case LineKind::membership: return resolve_membership_plan_line(ctx, line, p);
    case LineKind::package: return resolve_package_line(ctx, line, p);
    case LineKind::free_service: break;  // no catalogue variant: resolve_free_service_line
  }
  return AppError::validation("errors.quantity");
}

Result<LineResult> resolve_line(const BillContext& ctx, const DraftLine& line, std::int64_t line_no,
                                std::vector<Warning>& warnings) {
  // "Discounts on each line" (Settings → Invoice) governs the discount typed on a line, as it governs which
  // discounted price a catalogue line takes; the product-based flag has no screen and decides nothing here.
  if (line.lineDiscountPaisa != 0 && !ctx.settings.itemizedDiscounts)
    return AppError::validation("errors.lineDiscountOff");
  if (line.kind == LineKind::service && !line.variantId) return resolve_labour_line(ctx, line);
  if (line.kind == LineKind::free_service) return resolve_free_service_line(ctx, line);
  return resolve_catalogue_line(ctx, line, line_no, warnings);
}

Result<std::int64_t> estimate_daily_km(db::Connection& conn, std::int64_t vehicle_id,
                                       date::year_month_day business_date, std::int64_t odometer_km,
                                       std::optional<std::int64_t> editing_id) {
  const auto entry =
      QX_TRY(db::invoices::earliest_recent_mileage(conn, vehicle_id, format_date(business_date), editing_id));
  if (entry) {
    const auto logged_on = parse_date(entry->business_date);
    if (logged_on && entry->odometer_km < odometer_km) {
      const auto days = (date::sys_days(business_date) - date::sys_days(*logged_on)).count();
      if (days >= 1) {
        const std::int64_t est = (odometer_km - entry->odometer_km) / days;
        return std::clamp<std::int64_t>(est, 1, 2000);
      }
    }
  }
  const auto stored = QX_TRY(db::invoices::stored_daily_km(conn, vehicle_id));
  return stored && *stored > 0 ? *stored : 50;
}

struct VehicleFigures {
  std::optional<std::int64_t> next_due_km;
  std::optional<std::int64_t> daily_km;
  std::optional<std::string> expected_visit_date;
};

Result<VehicleFigures> check_vehicle(const BillContext& ctx, std::vector<Warning>& warnings) {
  const auto& d = ctx.draft;
  VehicleFigures out;
  if (!d.vehicleId) {
    if (d.odometerKm || d.intervalKm) return AppError::validation("errors.vehicleGone");
    return out;
  }
  QX_CHECK(ctx.need(Module::vehicles));
  const auto v = QX_TRY(db::invoices::load_bill_vehicle(ctx.conn, *d.vehicleId));
  if (!v) return AppError::validation("errors.vehicleGone");
  if (v->customer_id != d.customerId) return AppError::validation("errors.vehicleOwner");
  const std::int64_t interval_limit = ctx.on(Module::tyre_specs) ? 100'000 : 15'000;
  // A reading below zero is no odometer at all.
  if (d.odometerKm && (*d.odometerKm < 0 || *d.odometerKm > kMaxOdometerKm))
    return AppError::validation("errors.mileage");
  if (d.intervalKm && (*d.intervalKm <= 0 || *d.intervalKm > interval_limit))
    return AppError::validation("errors.mileage");
  if (d.odometerKm && v->last_odometer_km && *d.odometerKm < *v->last_odometer_km && !ctx.editing_id)
    warnings.push_back({0, "pos.odometerBack"});
  if (d.odometerKm && d.intervalKm) {
    out.next_due_km = *d.odometerKm + *d.intervalKm;  // both bounded above
    out.daily_km = QX_TRY(estimate_daily_km(ctx.conn, *d.vehicleId, ctx.business_date, *d.odometerKm, ctx.editing_id));
    if (auto visit = estimate_visit_date(ctx.business_date, *d.intervalKm, *out.daily_km))
      out.expected_visit_date = format_date(*visit);
  }
  return out;
}

}  // namespace

Result<std::vector<SaleUnitChoice>> sale_unit_choices_for(db::Connection& conn, std::int64_t product_id,
                                                          std::optional<std::int64_t> base_unit_id,
                                                          std::int64_t retail_price_paisa,
                                                          std::optional<std::int64_t> discounted_price_paisa,
                                                          const std::optional<std::string>& base_unit_code,
                                                          bool base_unit_fractional) {
  std::vector<SaleUnitChoice> out;
  if (!base_unit_id) return out;
  const auto own = QX_TRY(services::units::list_unit_conversions_for(conn, product_id, *base_unit_id));
  const bool any_sellable = std::any_of(own.begin(), own.end(), [](const auto& c) { return c.sellable; });
  auto discounted_for = [&](const services::units::UnitChoice& c) -> Result<std::optional<std::int64_t>> {
    for (const auto& row : own)
      if (row.from_unit_id == c.unitId && row.sale_price_paisa) return std::optional<std::int64_t>{};
    if (!discounted_price_paisa) return std::optional<std::int64_t>{};
    auto v = mul_div_half_up(*discounted_price_paisa, c.factorMilli, 1000);
    if (!v) return AppError::validation("errors.quantity");
    return v;
  };
  if (!any_sellable) {
    // Only the base unit can be sold: its facts are the variant's own, no
    // further unit rows need reading.
    services::units::UnitChoice base{*base_unit_id, base_unit_code.value_or(""), "", base_unit_fractional, 1000, "base", true,
                           retail_price_paisa};
    out.push_back({base, QX_TRY(discounted_for(base))});
    return out;
  }
  // Shop-wide conversions are never sellable, so only the product's own are listed.
  const auto all = QX_TRY(services::units::list_unit_choices(conn, product_id, retail_price_paisa, false));
  for (const auto& c : all) {
    if (!c.sellable) continue;
    out.push_back({c, QX_TRY(discounted_for(c))});
  }
  return out;
}

Result<std::vector<SaleUnitChoice>> list_sale_unit_choices(db::Connection& conn, std::int64_t variant_id) {
  const auto v = QX_TRY(db::invoices::load_variant_prices(conn, variant_id));
  if (!v) return std::vector<SaleUnitChoice>{};
  const auto unit = QX_TRY(db::invoices::load_product_unit(conn, v->product_id));
  if (!unit) return std::vector<SaleUnitChoice>{};
  std::vector<SaleUnitChoice> out;
  const auto all = QX_TRY(services::units::list_unit_choices(conn, v->product_id, v->retail_price_paisa, false));
  const auto own = QX_TRY(services::units::list_unit_conversions_for(conn, v->product_id, *unit));
  for (const auto& c : all) {
    if (!c.sellable) continue;
    std::optional<std::int64_t> discounted;
    bool own_price = false;
    for (const auto& row : own) own_price = own_price || (row.from_unit_id == c.unitId && row.sale_price_paisa);
    if (!own_price && v->discounted_price_paisa) {
      discounted = mul_div_half_up(*v->discounted_price_paisa, c.factorMilli, 1000);
      if (!discounted) return AppError::validation("errors.quantity");
    }
    out.push_back({c, discounted});
  }
  return out;
}

Result<db::invoices::BillCustomer> load_bill_customer(db::Connection& conn, std::int64_t customer_id) {
  auto c = QX_TRY(db::invoices::load_bill_customer(conn, customer_id));
  if (!c) return AppError::validation("errors.customerGone");
  return std::move(*c);
}

Result<std::int64_t> edited_invoice_account_effect(db::Connection& conn, const db::invoices::EditedInvoice& invoice) {
  const auto store_credit = QX_TRY(db::invoices::store_credit_paid_on_invoice(conn, invoice.id));
  const auto collected = QX_TRY(db::invoices::collected_with_invoice(conn, invoice.id));
  const __int128 effect = static_cast<__int128>(invoice.credit_paisa) + store_credit - collected;
  if (effect > INT64_MAX || effect < INT64_MIN) return AppError::database("edited invoice effect out of range");
  return static_cast<std::int64_t>(effect);
}

Result<PaymentTotals> compute_payment_totals(std::int64_t total_paisa, const std::vector<BillPayment>& payments,
                                             const std::vector<std::int64_t>& cash_type_ids,
                                             std::optional<std::int64_t> cash_tendered_paisa,
                                             bool may_leave_balance) {
  for (const auto& p : payments)
    if (p.amountPaisa <= 0) return AppError::validation("errors.paymentAmount");
  PaymentTotals t;
  for (const auto& p : payments) {
    auto paid = checked_add(t.paidPaisa, p.amountPaisa);
    if (!paid) return AppError::validation("errors.paymentAmount");
    t.paidPaisa = *paid;
    if (std::find(cash_type_ids.begin(), cash_type_ids.end(), p.paymentTypeId) != cash_type_ids.end())
      t.cashPaisa += p.amountPaisa;  // ≤ paid: no overflow
  }
  if (t.paidPaisa > total_paisa) return AppError::validation("errors.overpaid");
  t.creditPaisa = total_paisa - t.paidPaisa;  // 0 ≤ paid ≤ total
  if (t.creditPaisa > 0 && !may_leave_balance) return AppError::validation("errors.unpaid");
  if (cash_tendered_paisa) {
    if (*cash_tendered_paisa < t.cashPaisa) return AppError::validation("errors.tenderedLess");
    t.changePaisa = *cash_tendered_paisa - t.cashPaisa;
  }
  return t;
}

std::optional<date::year_month_day> estimate_visit_date(date::year_month_day business_date, std::int64_t interval_km,
                                                        std::int64_t daily_km) {
  if (daily_km <= 0) return std::nullopt;
  const std::int64_t days = interval_km / daily_km;
  if (days <= 2) return std::nullopt;
  return date::year_month_day{date::sys_days(business_date) + date::days(days - 2)};
}

Result<ComputedInvoice> compute_invoice(db::Connection& conn, const InvoiceDraft& draft,
                                        date::year_month_day business_date, std::int64_t user_id, Role role,
                                        const std::optional<db::invoices::EditedInvoice>& editing, bool saving) {
  const auto settings = QX_TRY(db::settings::read_invoice_settings(conn));
  const auto modules = QX_TRY(load_enabled_modules(conn));
  const std::int64_t warehouse_id = editing ? editing->warehouse_id : QX_TRY(db::lookups::get_default_warehouse_id(conn));
  const std::optional<std::int64_t> editing_id = editing ? std::optional<std::int64_t>(editing->id) : std::nullopt;
  BillContext ctx{conn,   draft,    business_date, format_date(business_date), editing_id,
                  saving, settings, modules,       warehouse_id};

  ComputedInvoice out;
  TotalsInput input;
  out.lines.reserve(draft.lines.size());
  out.priced_lines.reserve(draft.lines.size());
  input.lines.reserve(draft.lines.size());
  std::vector<std::optional<db::invoices::LineCategory>> categories;
  categories.reserve(draft.lines.size());
  std::int64_t line_no = 0;
  for (const auto& line : draft.lines) {
    auto r = QX_TRY(resolve_line(ctx, line, ++line_no, out.warnings));
    out.lines.push_back(std::move(r.shown));
    out.priced_lines.push_back(std::move(r.priced));
    input.lines.push_back(r.totals);
    categories.push_back(r.category);
  }

  if (draft.gstInvoice) {
    QX_CHECK(ctx.need(Module::gst));
    if (!draft.customerId) return AppError::validation("errors.customerGone");
    const auto c = QX_TRY(load_bill_customer(conn, *draft.customerId));
    const bool has_number = (c.ntn && !text::trim(*c.ntn).empty()) || (c.gst_number && !text::trim(*c.gst_number).empty());
    if (!has_number) return AppError::validation("errors.gstCustomer");
    input.gst_rate_bp = settings.gstRateBp;
    input.gst_mode = settings.gstMode;
    out.gst_rate_bp = settings.gstRateBp;
    out.gst_mode = std::string(db::settings::gst_mode_text(settings.gstMode));
  }

  if ((draft.serviceChargesPaisa != 0 && !settings.serviceChargesEnabled) ||
      (draft.shippingPaisa != 0 && !settings.shippingEnabled))
    return AppError::validation("errors.chargesOff");

  input.invoice_discount_kind = draft.invoiceDiscount.kind();
  input.invoice_discount_value = draft.invoiceDiscount.value();
  input.service_charges_paisa = draft.serviceChargesPaisa;
  input.shipping_paisa = draft.shippingPaisa;
  input.round_to_rupee = settings.roundToRupee;
  out.totals = QX_TRY(compute_totals(input));

  if (role != Role::admin) {
    const auto perms = QX_TRY(db::users::read_user_permissions(conn, user_id));
    bool over = false;
    const std::int64_t limit = perms.maxDiscount.value();
    switch (perms.maxDiscount.kind()) {
      case DiscountLimitKind::none: break;
      case DiscountLimitKind::amount: over = out.totals.userDiscountPaisa > limit; break;
      case DiscountLimitKind::percent:
        over = static_cast<__int128>(out.totals.userDiscountPaisa) * 10000 >
               static_cast<__int128>(limit) * std::max<std::int64_t>(out.totals.grossPaisa, 0);
        break;
    }
    if (over) return AppError::validation("errors.discountOverLimit");
  }

  const auto rewards =
      QX_TRY(evaluate_coupon_and_loyalty(conn, draft, modules, out.priced_lines, categories, input, out.totals,
                                         business_date,
                                         editing_id));
  out.coupon = rewards.coupon;
  out.loyalty_points_redeemed = rewards.loyalty_points_redeemed;
  out.loyalty_discount_paisa = rewards.loyalty_discount_paisa;
  out.loyalty_points_earned = rewards.loyalty_points_earned;
  const std::int64_t total = out.totals.totalPaisa;

  std::optional<db::invoices::BillCustomer> customer;
  bool credit_allowed = false;
  if (draft.customerId) {
    customer = QX_TRY(load_bill_customer(conn, *draft.customerId));
    std::int64_t balance = QX_TRY(db::ledger::compute_customer_balance(conn, *draft.customerId));
    if (editing && editing->customer_id == draft.customerId) {
      std::int64_t adjusted;
      if (__builtin_sub_overflow(balance, QX_TRY(edited_invoice_account_effect(conn, *editing)), &adjusted))
        return AppError::database("customer balance out of range");
      balance = adjusted;
    }
    out.previous_balance_paisa = balance;
    credit_allowed = ctx.on(Module::credit) && customer->kind != "walkin";
  }

  const auto exchange_type = QX_TRY(db::invoices::payment_type_id_by_code(conn, "exchange"));
  if (!exchange_type) return AppError::database("no payment type with code exchange");
  out.exchange_used_paisa = std::min(std::max<std::int64_t>(total, 0), draft.exchangeCreditPaisa.value());
  if (out.exchange_used_paisa > 0) out.payments.push_back({*exchange_type, out.exchange_used_paisa, ""});

  if (draft.payInFull) {
    const auto cash_type = QX_TRY(db::lookups::get_cash_payment_type_id(conn));
    const std::int64_t rest = total - out.exchange_used_paisa;  // 0 ≤ used ≤ max(total, 0)
    if (rest > 0) out.payments.push_back({cash_type, rest, ""});
  } else {
    for (const auto& p : draft.payments) {
      if (p.paymentTypeId == *exchange_type) return AppError::validation("errors.paymentType");
      out.payments.push_back({p.paymentTypeId, p.amountPaisa, p.reference});
    }
  }

  const auto store_credit_type = QX_TRY(db::invoices::payment_type_id_by_code(conn, "store_credit"));
  if (store_credit_type) {
    __int128 store_credit = 0;
    for (const auto& p : out.payments)
      if (p.paymentTypeId == *store_credit_type) store_credit += p.amountPaisa;
    if (store_credit > 0 &&
        (!draft.customerId || store_credit > -static_cast<__int128>(out.previous_balance_paisa)))
      return AppError::validation("errors.storeCredit");
  }

  const auto types = QX_TRY(db::lookups::load_payment_types(conn));
  auto find_type = [&](std::int64_t id) -> const db::lookups::PaymentType* {
    for (const auto& t : types)
      if (t.id == id) return &t;
    return nullptr;
  };
  for (const auto& p : out.payments) {
    const auto* t = find_type(p.paymentTypeId);
    if (p.paymentTypeId != *exchange_type && (!t || !t->isActive)) return AppError::validation("errors.paymentType");
  }
  std::vector<std::int64_t> cash_ids;
  for (const auto& t : types)
    if (t.isCash) cash_ids.push_back(t.id);

  // What keeps this bill from leaving a rest on account, named where the
  // counter says so: the shop's credit sales switched off (whoever buys), or,
  // with them on, the walk-in, who has no account.
  const bool credit_sales = ctx.on(Module::credit);
  auto payment_totals = compute_payment_totals(total, out.payments, cash_ids, paisa_of(draft.cashTenderedPaisa),
                                               credit_allowed || !saving);
  if (!payment_totals.ok()) {
    // Cash short of a bill paid in full in cash: the rest could not be left
    // unpaid either, and the refusal says why and how to allow it.
    const AppError& refused = payment_totals.error();
    if (draft.payInFull && !credit_allowed && refused.kind() == ErrorKind::Validation &&
        refused.detail() == "errors.tenderedLess")
      return AppError::validation("errors.tenderedLess",
                                  credit_sales ? "errors.mustPayInFull" : "errors.creditSalesOff");
    return std::move(payment_totals).error();
  }
  out.payment_totals = *payment_totals;
  const std::int64_t credit = out.payment_totals.creditPaisa;
  if (credit > 0) {
    if (!credit_allowed) out.warnings.push_back({0, credit_sales ? "pos.mustPayInFull" : "pos.creditSalesOff"});
    if (customer && customer->credit_limit_paisa &&
        static_cast<__int128>(std::max<std::int64_t>(out.previous_balance_paisa, 0)) + credit >
            *customer->credit_limit_paisa)
      return AppError::validation("errors.creditLimit");
  }
  out.exchange_left_paisa = draft.exchangeCreditPaisa - out.exchange_used_paisa;

  if (draft.collectPreviousPaisa < 0 ||
      (draft.collectPreviousPaisa > 0 && (!draft.customerId || draft.collectPreviousPaisa > out.previous_balance_paisa)))
    return AppError::validation("errors.collectPrevious");
  // The old balance is collected as money: only an active type, and never the
  // exchange or store-credit types, which move no money.
  if (draft.collectPreviousPaisa > 0 && draft.collectPreviousTypeId) {
    const auto* t = find_type(*draft.collectPreviousTypeId);
    if (!t || !t->isActive || t->code == "exchange" || t->code == "store_credit")
      return AppError::validation("errors.paymentType");
  }

  if (draft.promissoryDate) {
    if (credit == 0) return AppError::validation("errors.promissoryDate");
    const auto promised = parse_date(*draft.promissoryDate);
    if (!promised) return AppError::validation("errors.dateFormat");
    if (date::sys_days(*promised) < date::sys_days(business_date)) return AppError::validation("errors.promissoryDate");
  }

  if (draft.serviceMen.size() > 2) return AppError::validation("errors.serviceMen");
  if (draft.salesPersonId && !QX_TRY(db::invoices::live_staff_exists(conn, *draft.salesPersonId)))
    return AppError::validation("errors.salesPerson");
  for (auto id : draft.serviceMen)
    if (!QX_TRY(db::invoices::live_staff_exists(conn, id))) return AppError::validation("errors.salesPerson");

  if (draft.dockStation && (*draft.dockStation <= 0 || *draft.dockStation > settings.dockStations))
    return AppError::validation("errors.dockStation");

  const auto vehicle = QX_TRY(check_vehicle(ctx, out.warnings));
  out.next_due_km = vehicle.next_due_km;
  out.daily_km = vehicle.daily_km;
  out.expected_visit_date = vehicle.expected_visit_date;
  return out;
}

}  // namespace qalix::services::invoice
