// Purchasing rules; see purchasing.h for the contract of each step.
#include "services/purchasing.h"

#include <algorithm>
#include <limits>

#include "core/arith.h"
#include "core/search.h"
#include "core/text.h"
#include "core/ulid.h"
#include "core/validate.h"
#include "db/repo/lookups.h"
#include "db/repo/products/products.h"
#include "db/repo/stock.h"
#include "services/calendar.h"
#include "services/guards.h"
#include "services/modules.h"
#include "services/numbering.h"
#include "services/time.h"
#include "services/units.h"

namespace qalix::services::purchasing {
using modules::Module;

namespace {

// Filled in by numbering::format_document_number with the business date and the next number of a
// series; orders and supplier returns count in separate series.
constexpr std::string_view kPoPattern = "PO-{YY}{MM}-{SEQ:5}";
constexpr std::string_view kReturnPattern = "DN-{YY}{MM}-{SEQ:5}";

// a × b ÷ c rounded half away from zero, or Validation `key` when the result
// does not fit 64 bits (c is always above 0 here).
Result<std::int64_t> scaled(std::int64_t a, std::int64_t b, std::int64_t c, const char* key) {
  // For example 2500 thousandths at 333 paisa is 832500 ÷ 1000 = 832.5, which gives 833. The
  // caller picks the key, so the same overflow can be reported as a quantity or as a charge.
  auto v = mul_div_half_up(a, b, c);
  if (!v) return AppError::validation(key);
  return *v;
}

// Whether qty × price + 500 fits 64 bits: the payable amount computes it in
// SQL, where an overflow would silently turn into a floating-point number.
bool line_fits(std::int64_t qty_milli, std::int64_t price_paisa) {
  // The 500 is half of the divisor 1000 and rounds the amount. A quantity of 1,000,000,000 at a
  // price of 9,000,000,000 gives 9 × 10^18 and fits; at 10,000,000,000 it passes the limit of
  // about 9.22 × 10^18. The addition is tried only on a product that did not overflow.
  std::int64_t p = 0;
  return !__builtin_mul_overflow(qty_milli, price_paisa, &p) && !__builtin_add_overflow(p, 500, &p);
}

// The view points into the caller's string, so the optional passed in has to outlive it: pass a
// variable or a field, not a temporary.
std::optional<std::string_view> view_of(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

}  // namespace

// No supplier passes here; callers that cannot do without one check for it themselves.
Status check_supplier_live(db::Connection& conn, std::optional<std::int64_t> supplier_id) {
  if (!supplier_id) return {};
  if (!QX_TRY(db::supplier_payments::supplier_live(conn, *supplier_id)))
    return AppError::validation("errors.supplierGone");
  return {};
}

// Without a choice the default warehouse is used. Naming the default works with the warehouses
// module off too, as long as it is active; another one needs the module.
Result<std::int64_t> resolve_warehouse(db::Connection& conn, std::optional<std::int64_t> warehouse_id) {
  const std::int64_t default_id = QX_TRY(db::lookups::get_default_warehouse_id(conn));
  if (!warehouse_id) return default_id;
  // Checked before the module, so an unknown or inactive id is reported as such even while the
  // module is off.
  if (!QX_TRY(db::stock::active_warehouse_exists(conn, *warehouse_id))) return AppError::validation("errors.warehouse");
  if (*warehouse_id != default_id) QX_CHECK(modules::require_module(conn, Module::warehouses));
  return *warehouse_id;
}

// Missing and blank text both mean no date; text that is there but cannot be read as a date is
// refused.
Result<std::optional<std::string>> parse_optional_date(const std::optional<std::string>& text) {
  if (!text) return std::optional<std::string>{};
  const std::string_view t = text::trim(*text);
  if (t.empty()) return std::optional<std::string>{};
  auto d = calendar::parse_typed_date(t);
  if (!d) return AppError::validation("errors.dateFormat");
  // Written out again from the parsed date, so the stored text has one form however it was typed.
  return std::optional<std::string>(time::format_date(*d));
}

// Each typed line is checked, converted to base units, and then either merged into an earlier line
// with the same variant and batch number or added as a new one. The result keeps quantity and
// price in the purchase unit and carries the factor for later conversion.
Result<std::vector<PoLine>> validate_po_lines(db::Connection& conn, const std::vector<PoLineInput>& lines) {
  if (lines.empty()) return AppError::validation("errors.noLines");
  std::vector<PoLine> out;
  for (const auto& in : lines) {
    const auto traits = QX_TRY(stock::load_stock_traits(conn, in.variantId));
    if (in.qtyMilli < 1) return AppError::validation("errors.quantity");
    // A selling price that was not given counts as 0 here and passes.
    if (in.pricePaisa < 0 || paisa_of(in.retailPricePaisa).value_or(0) < 0 ||
        paisa_of(in.discountedPricePaisa).value_or(0) < 0)
      return AppError::validation("errors.priceNegative");
    // Compared when both are given; equal prices pass.
    if (in.retailPricePaisa && in.discountedPricePaisa && *in.retailPricePaisa < *in.discountedPricePaisa)
      return AppError::validation("errors.discountedPrice");
    // The factor is base units per purchase unit, times 1000. For a carton of 12 it is 12000, so
    // 2.5 cartons (2500) give 2500 × 12000 ÷ 1000 = 30000, which is 30 pieces.
    const auto typed = QX_TRY(units::line_in_base_units(conn, traits.product_id, traits.unit_id, in.unitId,
                                                        in.qtyMilli, "errors.purchaseUnit"));
    const std::int64_t factor = typed.factor_milli;
    const std::int64_t base = typed.base_milli;
    // What comes into stock is held to the range of a level too.
    if (base > kMaxLevelMilli) return AppError::validation("errors.quantity");
    // Below 1 the quantity has rounded away to nothing: 1 × 400 ÷ 1000 = 0.4 becomes 0. A
    // remainder means part of a base unit: 2500 is 2.5 pieces, which a fractional product alone
    // may have.
    if (base < 1 || (base % 1000 != 0 && !traits.is_fractional)) return AppError::validation("errors.wholeUnits");
    // Receiving later needs the unit cost too; it must fit as well.
    QX_CHECK(scaled(in.pricePaisa, 1000, factor, "errors.quantity"));
    if (!line_fits(in.qtyMilli, in.pricePaisa)) return AppError::validation("errors.quantity");
    BatchNo batch = QX_TRY(BatchNo::check(in.batchNo));
    auto mfg = QX_TRY(parse_optional_date(in.mfgDate));
    auto expiry = QX_TRY(parse_optional_date(in.expiryDate));
    std::vector<std::string> serials;
    // The number of serials is not compared with the quantity yet; receive_serials does that when
    // the goods come in.
    if (in.serials.has_value()) serials = stock::collect_clean_serials(*in.serials);

    // `same` points into `out` and stays valid because nothing is appended between here and its
    // last use.
    PoLine* same = nullptr;
    for (auto& l : out)
      if (l.variant_id == in.variantId && l.batch_no == batch) same = &l;
    if (same) {
      // One stored line has one unit and one price, so lines that differ in either cannot be
      // merged.
      if (same->unit_id != in.unitId || same->price_paisa != in.pricePaisa)
        return AppError::validation("errors.duplicateLine");
      // Each part passed the limits alone, but the sum may not, so the range, the stock level and
      // the SQL amount are checked again for the merged quantity.
      const auto qty = QX_TRY(decltype(same->qty_milli)::checked(same->qty_milli + in.qtyMilli));
      if (QX_TRY(scaled(qty, factor, 1000, "errors.quantity")) > kMaxLevelMilli)
        return AppError::validation("errors.quantity");
      if (!line_fits(qty, same->price_paisa)) return AppError::validation("errors.quantity");
      same->qty_milli = qty;
      // The merged line gathers the serials of its parts, because the receipt compares them with
      // the whole quantity.
      for (auto& s : serials) same->serials.push_back(std::move(s));
      continue;
    }
    PoLine l;
    l.variant_id = in.variantId;
    l.unit_id = in.unitId;
    l.qty_milli = in.qtyMilli;
    l.price_paisa = in.pricePaisa;
    l.retail_price_paisa = in.retailPricePaisa;
    l.discounted_price_paisa = in.discountedPricePaisa;
    l.update_prices = in.updatePrices;
    l.batch_no = std::move(batch);
    l.mfg_date = std::move(mfg);
    l.expiry_date = std::move(expiry);
    l.serials = std::move(serials);
    // Kept with the line, so a receipt converts with the factor of the order even if the unit has
    // changed since.
    l.factor_milli = factor;
    out.push_back(std::move(l));
  }
  return out;
}

// Each line is rounded before it is added: two lines of 1500 at 333 paisa are 499.5 each, rounded
// to 500, and give 1000 rather than 999.
Result<PoTotals> compute_po_totals(const std::vector<PoLine>& lines, std::int64_t discount_paisa,
                                   std::int64_t other_charges_paisa) {
  PoTotals t;
  for (const auto& l : lines) {
    const std::int64_t v = QX_TRY(scaled(l.qty_milli, l.price_paisa, 1000, "errors.purchaseCharges"));
    if (__builtin_add_overflow(t.subtotal_paisa, v, &t.subtotal_paisa))
      return AppError::validation("errors.purchaseCharges");
  }
  std::int64_t gross = 0;
  // The tests run from left to right, so gross is set by the addition before the discount is
  // compared with it. With goods for 100000 and charges of 5000, a discount of 105000 brings the
  // total to 0 and 105001 is refused; the total cannot go below zero.
  if (!amount_in_range(discount_paisa) || !amount_in_range(other_charges_paisa) ||
      __builtin_add_overflow(t.subtotal_paisa, other_charges_paisa, &gross) || discount_paisa > gross)
    return AppError::validation("errors.purchaseCharges");
  t.total_paisa = gross - discount_paisa;
  return t;
}

// Writes the header row alone; the caller adds the items with replace_po_items under the id
// returned.
Result<std::int64_t> insert_purchase_order(db::Connection& conn, const PoInput& input, const PoTotals& totals,
                                           std::string_view status, std::int64_t warehouse_id,
                                           date::year_month_day business_date, std::int64_t user_id,
                                           std::string_view at) {
  const std::int64_t seq = QX_TRY(numbering::next_sequence(conn, numbering::Series::purchase_order));
  // The number and the order date below come from the same business date, so they cannot fall in
  // different months.
  const std::string po_no = numbering::format_document_number(kPoPattern, "", business_date, seq);
  const std::string uuid = new_ulid();
  const std::string invoice_no = QX_TRY(limit_text(input.supplierInvoiceNo, 40));
  const std::string order_date = time::format_date(business_date);
  const std::string notes = QX_TRY(limit_text(input.notes, 500));
  return db::purchases::insert_order(
      conn, uuid, po_no, seq, order_date,
      db::purchases::OrderWrite{input.supplierId, warehouse_id, invoice_no, status, totals.subtotal_paisa,
                                input.discountPaisa, input.otherChargesPaisa, totals.total_paisa, notes, at, user_id});
}

// The rows are deleted and inserted anew, so item ids read before this call must not be used after
// it. Line numbers count from 1 in the order of `lines`.
Status replace_po_items(db::Connection& conn, std::int64_t po_id, const std::vector<PoLine>& lines) {
  QX_CHECK(db::purchases::delete_items(conn, po_id));
  std::int64_t line_no = 0;
  for (const auto& l : lines) {
    const std::string uuid = new_ulid();
    QX_CHECK(db::purchases::insert_item(
        conn, db::purchases::ItemInsert{uuid, po_id, l.variant_id, l.unit_id, l.qty_milli, l.price_paisa,
                                        l.retail_price_paisa, l.discounted_price_paisa, l.update_prices, l.batch_no,
                                        view_of(l.mfg_date), view_of(l.expiry_date), l.factor_milli, ++line_no}));
  }
  return {};
}

// Keep writes nothing, remove stores a null image, and anything else carries a data URL to decode.
// An image that cannot be decoded fails the call before the stored one is touched.
Status store_bill_image(db::Connection& conn, std::int64_t po_id, const ImageChange& change) {
  if (change.is_keep()) return {};
  if (change.is_remove()) return db::purchases::set_bill_image(conn, po_id, nullptr);
  const Image image = QX_TRY(decode_image_data_url(*change.data_url()));
  return db::purchases::set_bill_image(conn, po_id, &image);
}

namespace {

// New selling prices carried by a line with update_prices.
Status apply_selling_prices(db::Connection& conn, const db::purchases::ReceiveItem& item, std::int64_t old_retail,
                            std::int64_t po_id, std::int64_t user_id, std::string_view at) {
  // With neither price given nothing changes. With a retail price alone the second part still runs
  // and clears a discounted price that is stored on the variant.
  if (item.retail_price_paisa) {
    const std::int64_t r = *item.retail_price_paisa;
    // An unchanged price writes neither the variant nor a history row.
    if (r != old_retail) {
      QX_CHECK(db::products::set_variant_retail(conn, item.variant_id, r, at));
      QX_CHECK(db::products::record_po_price_change(conn, item.variant_id, "retail", old_retail, r, po_id, at,
                                                    user_id));
    }
  } else if (!item.discounted_price_paisa) {
    return {};
  }
  const auto current = QX_TRY(db::products::read_variant_prices(conn, item.variant_id)).discounted_price_paisa;
  if (current == item.discounted_price_paisa) return {};
  QX_CHECK(db::products::set_variant_discounted(conn, item.variant_id, item.discounted_price_paisa, at));
  return db::products::record_po_discounted_change(conn, item.variant_id, current, item.discounted_price_paisa,
                                                   po_id, at, user_id);
}

// One movement per clean serial; each serial is in stock here afterwards,
// linked to the purchase line.
Status receive_serials(db::Connection& conn, const ReceiveLine& line, std::int64_t base, stock::StockMovement m) {
  std::vector<std::string> clean;
  if (line.serials.has_value()) clean = stock::collect_clean_serials(*line.serials);
  // One serial per whole unit: a base of 3000 needs exactly 3. Missing serials count as 0 and are
  // refused, since base is above 0 here. The product is taken in 128 bits so that it cannot
  // overflow.
  if (static_cast<__int128>(clean.size()) * 1000 != base) return AppError::validation("errors.serialsCount");
  std::vector<std::string> keys;
  for (const auto& s : clean) {
    const Serial serial = QX_TRY(Serial::check(s));
    // Duplicates within this receipt are found by key, the form that check_incoming_serial is
    // given below, not by the typed text.
    if (std::find(keys.begin(), keys.end(), serial.key()) != keys.end())
      return AppError::validation("errors.serialInvalid");
    keys.push_back(serial.key());
    auto found = QX_TRY(stock::check_incoming_serial(conn, m.variant_id, serial.key()));
    std::int64_t serial_id = 0;
    // An id means that the unit is already on record and its row is taken in again; without one a
    // new row is added. Both link the unit to this purchase line.
    if (found) {
      serial_id = *found;
      QX_CHECK(stock::take_unit_in(conn, serial_id, m.warehouse_id, line.poItemId, m.at));
    } else {
      serial_id = QX_TRY(
          db::stock::insert_purchased_serial(conn, m.variant_id, serial, m.warehouse_id, line.poItemId, m.at));
    }
    // `m` is this function's own copy and serves as a template: each pass fills in one serial and
    // the quantity of one unit.
    m.serial_id = serial_id;
    m.qty_milli = 1000;
    QX_CHECK(stock::apply_stock_movement(conn, m, true));
  }
  return {};
}

}  // namespace

// Books a receipt line by line: check the quantity, convert it, update cost and prices, bring in
// the stock, then add to the line's received quantity. Earlier lines are already written when a
// later one is refused, so the whole call needs one transaction.
Status receive_po_lines(db::Connection& conn, std::int64_t po_id, std::int64_t warehouse_id,
                        const std::vector<ReceiveLine>& lines, bool close, std::int64_t user_id, std::string_view at,
                        std::string_view business_date) {
  const bool batches_on = QX_TRY(modules::read_module_enabled(conn, modules::get_module_name(Module::batches_expiry)));
  const bool serials_on = QX_TRY(modules::read_module_enabled(conn, modules::get_module_name(Module::serials)));
  // A line with quantity 0 is skipped below, so the list may hold lines that did not come in. A
  // receipt of nothing is accepted just to close the order, which ends it with goods outstanding.
  const bool any = std::any_of(lines.begin(), lines.end(), [](const ReceiveLine& l) { return l.qtyMilli != 0; });
  if (!any && !close) return AppError::validation("errors.nothingReceived");

  for (const auto& line : lines) {
    if (line.qtyMilli == 0) continue;
    // Looked up with the order's id as well, so that an item of another order is refused.
    auto item = QX_TRY(db::purchases::read_receive_item(conn, line.poItemId, po_id));
    if (!item) return AppError::validation("errors.receiveQuantity");
    std::int64_t after = 0;
    // Of 10000 ordered and 6000 received, 4000 more is accepted and 4001 is refused. The sum is
    // tested for overflow before it is compared.
    if (line.qtyMilli < 0 || __builtin_add_overflow(item->qty_received_milli, line.qtyMilli.value(), &after) ||
        after > item->qty_ordered_milli)
      return AppError::validation("errors.receiveQuantity");
    // The batch number this receipt writes onto the line must not be that of
    // another line of the same variant: the pair is unique within an order.
    const BatchNo received_batch_no = QX_TRY(BatchNo::check(line.batchNo));
    // An empty number, or the one already on the line, needs no lookup.
    if (!received_batch_no.empty() && received_batch_no.text() != item->batch_no &&
        QX_TRY(db::purchases::batch_no_taken(conn, po_id, item->variant_id, received_batch_no, line.poItemId)))
      return AppError::validation("errors.duplicateLine");
    const auto traits = QX_TRY(stock::load_stock_traits(conn, item->variant_id));
    // Uses the factor stored with the order line. A part delivery can split a base unit even where
    // the full order did not: 1500 of a pack of 5 gives 7500, which is 7.5 pieces.
    const std::int64_t base = QX_TRY(scaled(line.qtyMilli, item->unit_factor_milli, 1000, "errors.quantity"));
    if (base <= 0 || (base % 1000 != 0 && !traits.is_fractional)) return AppError::validation("errors.wholeUnits");
    // The cost of one base unit: a carton of 12 at 1000 paisa gives 1000 × 1000 ÷ 12000 = 83.3, so
    // 83 paisa a piece.
    const std::int64_t unit_cost =
        QX_TRY(scaled(item->purchase_price_paisa, 1000, item->unit_factor_milli, "errors.quantity"));
    // Read before the changes below, because the snapshot and the price history need the old
    // values.
    const auto old = QX_TRY(db::products::read_variant_prices(conn, item->variant_id));
    // Taken while the line has no old cost yet; a later receipt leaves it alone, so the line keeps
    // the prices from before its first receipt.
    if (!item->old_cost_paisa)
      QX_CHECK(db::purchases::snapshot_old_prices(conn, line.poItemId, old.cost_paisa, old.retail_price_paisa));
    // Runs before the stock movement, while the level on hand does not yet include these goods.
    const std::int64_t new_cost = QX_TRY(stock::update_average_cost(conn, item->variant_id, base, unit_cost, at));
    if (new_cost != old.cost_paisa)
      QX_CHECK(db::products::record_po_price_change(conn, item->variant_id, "cost", old.cost_paisa, new_cost, po_id,
                                                    at, user_id));
    if (item->update_prices)
      QX_CHECK(apply_selling_prices(conn, *item, old.retail_price_paisa, po_id, user_id, at));

    std::optional<std::int64_t> batch;
    // Without batch tracking the movement carries no batch, yet add_received still keeps the batch
    // number and dates on the order line.
    if (batches_on && traits.has_batches) {
      const auto mfg = QX_TRY(parse_optional_date(line.mfgDate));
      const auto expiry = QX_TRY(parse_optional_date(line.expiryDate));
      batch = QX_TRY(stock::find_or_create_batch(conn, item->variant_id, received_batch_no, view_of(mfg),
                                                 view_of(expiry), unit_cost, at));
    }
    // undo_purchase finds these movements again by "purchase" and the order id, so both have to
    // match its calls.
    stock::StockMovement m{item->variant_id, warehouse_id, batch,  std::nullopt, "purchase", base,   unit_cost,
                           "purchase",       po_id,        "",     user_id,      at,         business_date};
    // Serialized goods come in as one movement per unit, together making up `base`; other goods
    // come in as a single movement.
    if (serials_on && traits.is_serialized) {
      QX_CHECK(receive_serials(conn, line, base, m));
    } else {
      QX_CHECK(stock::apply_stock_movement(conn, m, true));
    }
    // Parsed outside the batch branch, since the dates go onto the line whether or not a batch was
    // made.
    const auto expiry = QX_TRY(parse_optional_date(line.expiryDate));
    const auto mfg = QX_TRY(parse_optional_date(line.mfgDate));
    QX_CHECK(db::purchases::add_received(conn, line.poItemId, line.qtyMilli, received_batch_no, view_of(expiry),
                                         view_of(mfg)));
  }

  // Counted on the stored lines of the whole order after the loop, so earlier receipts count too.
  const auto [lines_short, lines_touched] = QX_TRY(db::purchases::count_short_and_touched(conn, po_id));
  // Closing wins over missing goods: with one line complete and another still short, the order
  // becomes "partial", but "received" when `close` is set.
  const char* status = (close || lines_short == 0) ? "received" : lines_touched > 0 ? "partial" : "ordered";
  return db::purchases::set_received_status(conn, po_id, status, business_date, at, user_id);
}

// Adds the payment row and nothing else: the caller has to refresh the order's paid figure and the
// supplier's balance afterwards.
Result<std::int64_t> record_supplier_payment(db::Connection& conn, std::int64_t supplier_id,
                                             std::optional<std::int64_t> po_id, const PayNow& pay,
                                             std::string_view note, std::string_view business_date,
                                             std::int64_t user_id, std::string_view at) {
  if (pay.amountPaisa <= 0) return AppError::validation("errors.paymentAmount");
  // Without a type the payment counts as cash, and that default has to pass the same check as a
  // chosen type.
  const std::int64_t type_id =
      pay.paymentTypeId ? pay.paymentTypeId->value() : QX_TRY(db::lookups::get_cash_payment_type_id(conn));
  if (!QX_TRY(db::supplier_payments::payment_type_usable(conn, type_id)))
    return AppError::validation("errors.paymentType");
  const std::string uuid = new_ulid();
  const std::string reference = QX_TRY(limit_text(pay.reference, 60));
  const std::string clean_note = QX_TRY(limit_text(note, 200));
  return db::supplier_payments::insert_payment(
      conn, db::supplier_payments::PaymentInsert{uuid, supplier_id, po_id, business_date, pay.amountPaisa, type_id,
                                                 reference, clean_note, at, user_id});
}

// Worked out in full each time instead of adjusting the stored figure, so repeated calls do no
// harm.
Result<std::int64_t> refresh_supplier_balance(db::Connection& conn, std::int64_t supplier_id, std::string_view at) {
  const std::int64_t balance = QX_TRY(db::supplier_payments::compute_supplier_balance(conn, supplier_id));
  QX_CHECK(db::supplier_payments::store_supplier_balance(conn, supplier_id, balance, at));
  return balance;
}

Status refresh_po_paid(db::Connection& conn, std::int64_t po_id, std::string_view at) {
  const auto supplier = QX_TRY(db::purchases::read_order_supplier(conn, po_id));
  // The outer optional tells whether the order exists, the inner one whether it has a supplier.
  if (!supplier) return AppError::database("purchase order " + std::to_string(po_id) + " has no row");
  const std::int64_t payable = QX_TRY(db::purchases::read_payable(conn, po_id));
  // With no supplier there is no one to owe, so the paid figure follows the payable amount and
  // nothing is left open. There is no balance to refresh either.
  if (!*supplier) return db::purchases::set_paid(conn, po_id, payable);
  QX_CHECK(db::purchases::set_paid(conn, po_id, QX_TRY(db::supplier_payments::sum_po_payments(conn, po_id))));
  // The balance moves with the payable amount as well as with payments, so a receipt without a
  // payment needs this too.
  QX_CHECK(refresh_supplier_balance(conn, **supplier, at));
  return {};
}

// Adds up the entries in the order they are loaded and gives each the balance after it: 50000 and
// then -20000 show 50000 and 30000. The last one is the supplier's balance; without entries it is
// 0.
Result<SupplierLedger> load_supplier_ledger(db::Connection& conn, std::int64_t supplier_id) {
  auto name = QX_TRY(db::supplier_payments::supplier_name(conn, supplier_id));
  if (!name) return AppError(ErrorKind::NotFound);
  SupplierLedger l;
  l.supplierId = supplier_id;
  l.name = std::move(*name);
  l.entries = QX_TRY(db::supplier_payments::load_ledger_lines(conn, supplier_id));
  std::int64_t running = 0;
  for (auto& e : l.entries) {
    if (__builtin_add_overflow(running, e.amountPaisa, &running)) return AppError::internal("ledger balance overflow");
    e.balancePaisa = running;
  }
  l.balancePaisa = running;
  l.payments = QX_TRY(
      db::supplier_payments::load_payment_rows(conn, db::supplier_payments::PaymentScope::supplier, supplier_id));
  return l;
}

// For callers that refresh the balance themselves afterwards. Meant for orders with a supplier:
// unlike refresh_po_paid, it does not set an order without one to its payable amount.
Status refresh_po_paid_only(db::Connection& conn, std::int64_t po_id) {
  return db::purchases::set_paid(conn, po_id, QX_TRY(db::supplier_payments::sum_po_payments(conn, po_id)));
}

// The stored balance is taken from the very ledger that is answered, so the two agree.
Result<SupplierLedger> refresh_supplier_account(db::Connection& conn, std::int64_t supplier_id, std::string_view at) {
  auto ledger = QX_TRY(load_supplier_ledger(conn, supplier_id));
  QX_CHECK(db::supplier_payments::store_supplier_balance(conn, supplier_id, ledger.balancePaisa, at));
  return ledger;
}

namespace {

// A figure pinned to the 64-bit range: the view shows what fits rather than
// failing for a level no command can reach.
std::int64_t pinned(__int128 v) {
  // Compared in 128 bits before the cast; a cast alone would wrap a value just past the upper
  // limit into a negative one.
  if (v > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (v < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// Why deleting the order would be refused now, in the order the deletion
// checks: a unit it brought in that it no longer holds (sold or moved on, or
// gone and brought in again by another record: named), then a closed day of
// its receipt or of one of its payments.
Status check_deletable(db::Connection& conn, const db::purchases::PoView& view) {
  // Both the preview in load_purchase_view and undo_purchase come here, so the reason shown is the
  // one the deletion would give.
  QX_CHECK(stock::require_units_held(conn, "purchase", view.id));
  // An order that was never received has no such day to check.
  if (view.receivedDate) QX_CHECK(guards::require_open_day(conn, *view.receivedDate));
  for (const auto& p : view.payments) QX_CHECK(guards::require_open_day(conn, p.businessDate));
  return {};
}

}  // namespace

// Adds to the stored view a preview of its deletion: the stock leaving, the payments taken back,
// the change of balance and the refusal, if there is one. A deleted order is answered without it.
Result<db::purchases::PoView> load_purchase_view(db::Connection& conn, std::int64_t id) {
  auto view = QX_TRY(db::purchases::load_po_view(conn, id));
  if (view.deletedAt) return view;
  db::purchases::PoDeleteEffect& effect = view.deleteEffect;
  __int128 value_sum = 0;
  for (const auto& held : QX_TRY(db::purchases::stock_held_by_order(conn, id))) {
    // Held quantity times the cost of one base unit: 2500 at 400 paisa is 1000. A value out of
    // range is clamped, so the view still loads.
    const std::int64_t value = mul_div_half_up_clamped(held.held_milli, held.unit_cost_paisa, 1000);
    value_sum += value;
    // The level left after the deletion can be negative: with 2000 on hand and 5000 held by the
    // order it shows -3000.
    effect.stock.push_back(db::purchases::PoStockLeaving{
        held.variant_id, held.name, held.code, held.warehouse, held.batch_no, held.expiry_date, held.held_milli,
        held.level_milli, pinned(static_cast<__int128>(held.level_milli) - held.held_milli), value, held.unit_code});
  }
  effect.stockValuePaisa = pinned(value_sum);
  __int128 paid = 0;
  for (const auto& p : view.payments) paid += p.amountPaisa;
  effect.paymentsPaisa = pinned(paid);
  // Deleting takes away both the debt and the payments: with 50000 payable and 20000 paid the
  // change is -30000. Without a supplier there is no balance to change.
  if (view.supplierId) effect.balanceChangePaisa = pinned(paid - view.payablePaisa);
  // Kept in the view as a value, so an order that cannot be deleted can still be shown.
  effect.refusal = QX_TRY(guards::refusal_of(check_deletable(conn, view)));
  return view;
}

// Relies on the dates, payments and supplier in `view`, so the view has to be loaded in the same
// transaction.
Status undo_purchase(db::Connection& conn, const db::purchases::PoView& view, std::string_view reason,
                     std::int64_t user_id, std::string_view at, std::string_view business_date) {
  // Checked again before the first write, so a refused deletion changes nothing.
  QX_CHECK(check_deletable(conn, view));
  // The average cost gives back what the receipts put in, while their goods
  // are still on hand.
  QX_CHECK(stock::undo_average_cost(
      conn, QX_TRY(db::stock::source_movements_of_kind(conn, "purchase", view.id, "purchase")), at));
  QX_CHECK(stock::reverse_stock_movements(conn, "purchase", view.id, "purchase_reversal", reason, user_id, at,
                                          business_date));
  QX_CHECK(db::stock::mark_order_serials_returned(conn, view.id, at));
  QX_CHECK(db::supplier_payments::mark_order_payments_deleted(conn, view.id, at, user_id, reason));
  QX_CHECK(db::purchases::mark_order_deleted(conn, view.id, at, user_id, reason));
  // Comes last, so that the balance is worked out with the order and its payments already marked
  // deleted.
  if (view.supplierId) QX_CHECK(refresh_supplier_balance(conn, *view.supplierId, at));
  return {};
}

// Writes the note's header first, because the movements and items carry its id, then works through
// the lines and sets the total at the end.
Result<ReturnDone> return_goods(db::Connection& conn, const SupplierReturnInput& input, std::string_view reason,
                                std::int64_t user_id, std::string_view at, date::year_month_day business_date) {
  QX_CHECK(check_supplier_live(conn, input.supplierId));
  if (input.lines.empty()) return AppError::validation("errors.noLines");
  const std::int64_t warehouse = QX_TRY(resolve_warehouse(conn, input.warehouseId));
  const std::string date_text = time::format_date(business_date);
  ReturnDone done;
  const std::int64_t seq = QX_TRY(numbering::next_sequence(conn, numbering::Series::supplier_return));
  done.return_no = numbering::format_document_number(kReturnPattern, "", business_date, seq);
  const std::string uuid = new_ulid();
  done.id = QX_TRY(db::purchases::insert_return(conn, uuid, done.return_no, seq, input.supplierId, warehouse, date_text,
                                                reason, at, user_id));
  for (const auto& line : input.lines) {
    QX_CHECK(stock::require_stock_variant(conn, line.variantId));
    const std::int64_t current = QX_TRY(stock::read_variant_cost(conn, line.variantId));
    // Without a cost on the line the variant's current cost applies; a cost of 0 is accepted.
    const std::int64_t unit_cost = paisa_of(line.unitCostPaisa).value_or(current);
    if (unit_cost < 0) return AppError::validation("errors.priceNegative");
    stock::TransferLine out{line.variantId, line.batchId, line.qtyMilli, line.serials};
    // A line can leave as several lots, by batch or by serial; each lot gets its own movement and
    // its own row on the note.
    const auto lots = QX_TRY(stock::plan_stock_out(conn, out, warehouse));
    for (const auto& lot : lots) {
      // The quantity is negated because the goods leave; the row on the note below keeps it
      // positive.
      QX_CHECK(stock::apply_stock_movement(
          conn,
          stock::StockMovement{line.variantId, warehouse, lot.batch_id, lot.serial_id, "return_out", -lot.qty_milli,
                               unit_cost, "supplier_return", done.id, reason, user_id, at, date_text},
          false));
      if (lot.serial_id) QX_CHECK(db::stock::mark_serial_returned(conn, *lot.serial_id, at));
      QX_CHECK(db::purchases::insert_return_item(conn, done.id, line.variantId, lot.batch_id, lot.serial_id,
                                                 lot.qty_milli, unit_cost));
      // Rounded per lot, so the total is the sum of the lots: two lots of 1500 at 333 paisa give
      // 500 + 500 = 1000, where 3000 at once would give 999.
      const std::int64_t value = QX_TRY(scaled(lot.qty_milli, unit_cost, 1000, "errors.quantity"));
      if (__builtin_add_overflow(done.total_paisa, value, &done.total_paisa))
        return AppError::validation("errors.quantity");
    }
  }
  QX_CHECK(db::purchases::set_return_total(conn, done.id, done.total_paisa));
  // Follows the stored total, so that the new balance can take in the whole return.
  QX_CHECK(refresh_supplier_balance(conn, input.supplierId, at));
  return done;
}

}  // namespace qalix::services::purchasing
