#include "services/returns.h"

#include <algorithm>
#include <set>

#include "core/arith.h"
#include "core/ulid.h"
#include "core/validate.h"
#include "db/repo/invoice_store.h"
#include "db/repo/lookups.h"
#include "db/repo/loyalty.h"
#include "db/repo/settings_retail.h"
#include "db/repo/stock.h"
#include "db/repo/warranties.h"
#include "services/audit.h"
#include "services/customer_balance.h"
#include "services/guards.h"
#include "services/invoice/totals.h"
#include "services/numbering.h"
#include "services/stock.h"
#include "services/time.h"

namespace qalix::services::returns {

namespace {

constexpr std::string_view kCreditNotePattern = "CN-{YY}{MM}-{SEQ:5}";

Status add_checked(std::int64_t& acc, std::int64_t v) {
  std::int64_t r;
  if (__builtin_add_overflow(acc, v, &r)) return AppError::internal("amount overflow");
  acc = r;
  return {};
}

AppError quantity_error() { return AppError::validation("errors.returnQuantity"); }

// Each line's net value and tax, by invoice item id.
struct NetValue {
  std::int64_t net_paisa = 0;
  std::int64_t tax_paisa = 0;
};
std::vector<std::pair<std::int64_t, NetValue>> net_values_of(const db::returns::ReturnableInvoice& inv) {
  invoice::StoredBillFigures bill;
  bill.invoice_discount_paisa = inv.invoice_discount_paisa;
  bill.coupon_discount_paisa = inv.coupon_discount_paisa;
  bill.loyalty_discount_paisa = inv.loyalty_discount_paisa;
  bill.is_gst_invoice = inv.is_gst_invoice;
  bill.gst_mode = inv.gst_mode;
  for (const auto& l : inv.lines) bill.lines.push_back({l.id, l.line_total_paisa, l.tax_paisa});
  std::vector<std::pair<std::int64_t, NetValue>> out;
  for (const auto& v : invoice::compute_net_line_values(bill))
    out.push_back({v.invoice_item_id, NetValue{v.net_paisa, v.tax_paisa}});
  return out;
}

NetValue find_net(const std::vector<std::pair<std::int64_t, NetValue>>& values, std::int64_t item_id) {
  for (const auto& [id, v] : values)
    if (id == item_id) return v;
  return {};
}

const db::returns::ReturnableLine* find_line(const db::returns::ReturnableInvoice& inv, std::int64_t item_id) {
  for (const auto& l : inv.lines)
    if (l.id == item_id) return &l;
  return nullptr;
}

// The units of a serialised line that come back. Only the person at the
// counter knows which phone the customer brought, so a line sold by serial
// that comes back in part names its serials; named none, the whole rest of
// the line comes back (every unit still out, so nothing is picked).
// `named` is true when the serials were named: then exactly `lots` come
// back, one unit each. Reads only.
struct SerialPick {
  bool named = false;
  std::vector<db::returns::SerialLot> lots;
};

// A count of units as a person reads it ("2", "1.5").
std::string units_text(std::int64_t milli) {
  std::string out = std::to_string(milli / 1000);
  if (const auto part = milli % 1000; part != 0) {
    std::string digits = std::to_string(1000 + part).substr(1);
    while (digits.back() == '0') digits.pop_back();
    out += "." + digits;
  }
  return out;
}

// What is left of a line to come back: what was sold, less what live returns
// took and the units a door took into stock since the sale.
std::int64_t left_of(const db::returns::ReturnableLine& l) {
  return l.qty_milli - l.returned_milli - l.off_bill_milli;
}

Result<SerialPick> pick_serials(db::Connection& conn, const db::returns::ReturnableLine& item,
                                const ReturnLine& line) {
  const std::vector<std::string> none;
  const auto named = stock::collect_clean_serials(line.serials.has_value() ? *line.serials : none);
  const auto lots = QX_TRY(db::returns::serial_lots(conn, item.id));
  const std::string& item_name = item.description;
  auto refuse = [&](const std::string& serial, const char* detail) {
    return AppError::validation("errors.returnSerial", detail, {{"serial", serial}, {"item", item_name}});
  };
  if (named.empty()) {
    // Still out: the units the line holds (one a door took into stock since
    // is with the shop, or with a later buyer).
    std::int64_t open = 0;
    for (const auto& lot : lots)
      if (lot.held) QX_CHECK(add_checked(open, lot.open_milli));
    if (line.qtyMilli < open)
      return AppError::validation("errors.returnWhichSerials", "errors.returnWhichSerialsOf",
                                  {{"item", item_name}, {"units", units_text(line.qtyMilli)},
                                   {"left", units_text(open)}});
    // More than is left, which the units a door took into stock since the
    // sale would make up: the first of them is named, as it is when it is
    // named, since it is why the line no longer holds what was asked.
    const std::int64_t left = left_of(item);
    if (line.qtyMilli > left && line.qtyMilli - left <= item.off_bill_milli)
      for (const auto& lot : lots)
        if (!lot.held && lot.open_milli > 0) return refuse(lot.serial, "errors.serialOffBill");
    return SerialPick{};
  }
  SerialPick pick;
  pick.named = true;
  for (const auto& text : named) {
    const std::string key = stock::typed_serial_key(text);
    const auto lot = std::find_if(lots.begin(), lots.end(),
                                  [&](const auto& l) { return !key.empty() && l.serial_key == key; });
    if (lot == lots.end()) return refuse(text, "errors.returnSerialNotSold");
    if (std::any_of(pick.lots.begin(), pick.lots.end(), [&](const auto& l) { return l.id == lot->id; }))
      return refuse(text, "errors.returnSerialTwice");
    if (lot->open_milli <= 0) return refuse(text, "errors.returnSerialBack");
    // Taken into stock by another door since the sale (bought back, booked in
    // again): the unit is no longer this bill's to give back.
    if (!lot->held) return refuse(text, "errors.serialOffBill");
    pick.lots.push_back(*lot);
  }
  std::int64_t picked = 0;
  for (const auto& lot : pick.lots) QX_CHECK(add_checked(picked, lot.open_milli));
  if (picked != line.qtyMilli)
    return AppError::validation("errors.returnSerialsCount", "errors.returnSerialsCountOf",
                                {{"item", item_name}, {"units", units_text(line.qtyMilli)},
                                 {"named", std::to_string(named.size())}});
  return pick;
}

// The lines to take back: `lines` as sent, or when empty every returnable
// line of the invoice with its whole remaining quantity, restocked.
Result<std::vector<ReturnLine>> resolve_return_lines(const db::returns::ReturnableInvoice& invoice,
                                                     const std::vector<ReturnLine>& lines) {
  if (!lines.empty()) return lines;
  std::vector<ReturnLine> out;
  for (const auto& l : invoice.lines)
    if (is_returnable_kind(l.kind) && left_of(l) > 0)
      out.push_back(ReturnLine{l.id, QX_TRY(decltype(ReturnLine::qtyMilli)::checked(left_of(l))), true});
  return out;
}

// One line of a request as the check passed it.
struct CheckedLine {
  ReturnLine line;
  const db::returns::ReturnableLine* item = nullptr;  // into the invoice checked
  SerialPick pick;
  bool completes = false;  // takes back all that was left of the invoice line
};

// The one check of a request's lines. Every door that takes return lines
// comes through it (create_return and exchange by record_return,
// exchange_value by value_of_return), so all answer a request alike. Each
// line in turn, the first fault answering:
//   the same invoice line twice, a line not on the invoice or of a kind that
//   cannot come back, a quantity not above 0: "errors.returnQuantity";
//   a fraction of a product counted in whole units: "errors.wholeUnits";
//   the serials (pick_serials): named ones before the quantity left, so a
//   unit another till took back first, or one a door took into stock since
//   the sale, is named in the refusal; and one a door took into stock is
//   named too when a quantity naming none asks for more than is left
//   because of it;
//   more than is left of the line (left_of): "errors.returnQuantity";
//   back into the stock of an item deleted since the sale, where no stock
//   list would see it: "errors.returnRestockDeleted" (the same line not
//   restocked is taken).
// Reads only.
Result<std::vector<CheckedLine>> check_return_lines(db::Connection& conn, const db::returns::ReturnableInvoice& invoice,
                                                    const std::vector<ReturnLine>& requested) {
  std::vector<CheckedLine> out;
  std::set<std::int64_t> seen;
  for (const auto& line : QX_TRY(resolve_return_lines(invoice, requested))) {
    if (!seen.insert(line.invoiceItemId).second) return quantity_error();
    const auto* item = find_line(invoice, line.invoiceItemId);
    if (!item || !is_returnable_kind(item->kind) || line.qtyMilli <= 0) return quantity_error();
    if (item->kind == "product" && line.qtyMilli % 1000 != 0 &&
        !QX_TRY(db::returns::line_unit_is_fractional(conn, item->id)))
      return AppError::validation("errors.wholeUnits");
    auto pick = QX_TRY(pick_serials(conn, *item, line));
    const std::int64_t left = left_of(*item);
    if (line.qtyMilli > left) return quantity_error();
    if (line.restock && item->kind == "product" && item->variant_id && item->item_deleted)
      return AppError::validation("errors.returnRestockDeleted", "errors.returnRestockDeletedOf",
                                  {{"item", item->description}});
    out.push_back(CheckedLine{line, item, std::move(pick), line.qtyMilli == left});
  }
  return out;
}

// Whole days from `from` to `to` ("YYYY-MM-DD"); an unreadable date counts as 1970-01-01.
std::int64_t days_between(std::string_view from, std::string_view to) {
  auto read = [](std::string_view text) {
    auto d = time::parse_date(text);
    return date::sys_days(d ? *d : date::year_month_day{date::year{1970}, date::month{1}, date::day{1}});
  };
  return (read(to) - read(from)).count();
}

// Takes back the loyalty points the invoice earned, in the share `refund` is
// of `total`, never more than is left of what it earned.
Status reverse_return_loyalty(db::Connection& conn, std::int64_t invoice_id, std::int64_t refund, std::int64_t total,
                              std::string_view at) {
  if (total <= 0) return {};
  auto earning = QX_TRY(db::loyalty::points_earned_on_invoice(conn, invoice_id));
  if (!earning) return {};
  const auto taken = QX_TRY(db::loyalty::points_taken_back_on_invoice(conn, invoice_id));
  // The share is at most what was earned, so it always fits.
  std::int64_t n =
      mul_div_truncate(earning->earned, std::min(total, std::max<std::int64_t>(refund, 0)), total).value_or(0);
  n = std::max<std::int64_t>(0, std::min(n, earning->earned - taken));
  if (n == 0) return {};
  return db::loyalty::post_loyalty_transaction(conn, earning->account_id, invoice_id, "reverse", -n, 0, std::nullopt,
                                               "return", at, std::nullopt);
}

}  // namespace

bool is_returnable_kind(std::string_view kind) {
  return kind == "product" || kind == "service" || kind == "package";
}

Result<LineRefund> price_return_line(std::int64_t net_paisa, std::int64_t tax_paisa, std::int64_t sold_milli,
                                     std::int64_t returned_before_milli, std::int64_t refunded_before_paisa,
                                     std::int64_t qty_milli) {
  if (sold_milli <= 0) return LineRefund{};
  const std::int64_t after = returned_before_milli + qty_milli;
  const auto refund_after = QX_TRY(mul_div_round(net_paisa, after, sold_milli));
  const auto tax_after = QX_TRY(mul_div_round(tax_paisa, after, sold_milli));
  const auto tax_before = QX_TRY(mul_div_round(tax_paisa, returned_before_milli, sold_milli));
  return LineRefund{refund_after - refunded_before_paisa, tax_after - tax_before};
}

Result<std::int64_t> value_of_return(db::Connection& conn, const db::returns::ReturnableInvoice& invoice,
                                     const std::vector<ReturnLine>& lines) {
  const auto checked = QX_TRY(check_return_lines(conn, invoice, lines));
  const auto values = net_values_of(invoice);
  std::int64_t sum = 0;
  for (const auto& c : checked) {
    const auto before = QX_TRY(db::returns::returned_of_line(conn, c.item->id));
    const auto net = find_net(values, c.item->id);
    const auto part = QX_TRY(price_return_line(net.net_paisa, net.tax_paisa, c.item->qty_milli, before.qty_milli,
                                               before.refund_paisa, c.line.qtyMilli));
    QX_CHECK(add_checked(sum, part.refund_paisa));
  }
  return sum;
}

Result<std::int64_t> record_return(db::Connection& conn, const UserPublic& user, const ReturnRequest& request,
                                   TimePoint now, std::string_view at) {
  const auto invoice = QX_TRY(db::returns::load_returnable_invoice(conn, request.invoice_id));
  if (invoice.deleted) return AppError(ErrorKind::NotFound);
  const bool money_back = request.method == "cash" || request.method == "exchange";
  if (!invoice.customer_id && !money_back) return AppError::validation("errors.refundNeedsCustomer");

  const auto lines = QX_TRY(check_return_lines(conn, invoice, request.lines));
  if (lines.empty()) return AppError::validation("errors.nothingToReturn");
  const auto values = net_values_of(invoice);

  const auto business_day = QX_TRY(time::compute_business_date(conn, now));
  const std::string business_date = time::format_date(business_day);
  QX_CHECK(guards::require_open_day(conn, business_date));

  const auto seq = QX_TRY(numbering::next_sequence(conn, numbering::Series::customer_return));
  const std::string return_no = numbering::format_document_number(kCreditNotePattern, "", business_day, seq);

  const auto retail = QX_TRY(db::settings::read_retail_settings(conn));
  if (retail.returnPolicyDays > 0 && user.role != Role::admin &&
      days_between(invoice.business_date, business_date) > retail.returnPolicyDays)
    return AppError::validation("errors.returnPolicy");

  std::optional<std::int64_t> payment_type_id;
  if (request.method == "cash") {
    if (request.payment_type_id) {
      // Money goes back by a type the counter can take: an active one, and
      // neither store credit nor exchange credit, which are no money.
      const auto types = QX_TRY(db::lookups::load_payment_types(conn));
      auto it = std::find_if(types.begin(), types.end(),
                             [&](const auto& t) { return t.id == *request.payment_type_id; });
      if (it == types.end() || !it->isActive || it->code == "store_credit" || it->code == "exchange")
        return AppError::validation("errors.paymentType");
      payment_type_id = it->id;
    } else {
      payment_type_id = QX_TRY(db::lookups::get_cash_payment_type_id(conn));
    }
  }

  db::returns::NewReturn head;
  head.uuid = new_ulid(now);
  head.return_no = return_no;
  head.seq = seq;
  head.invoice_id = invoice.id;
  head.customer_id = invoice.customer_id;
  head.business_date = business_date;
  head.reason = std::string(request.reason);
  head.refund_method = std::string(request.method);
  head.payment_type_id = payment_type_id;
  head.at = std::string(at);
  head.user_id = user.id;
  const auto return_id = QX_TRY(db::returns::insert_return(conn, head));

  std::int64_t refund_sum = 0, tax_sum = 0, cost_sum = 0;
  std::vector<std::int64_t> fully_returned;
  for (const auto& [line, item, pick, completes] : lines) {
    if (completes) fully_returned.push_back(item->id);

    // Where the goods go back: the units named, else the newest sold lots
    // first, and what no lot holds unplaced. Only product lines with a
    // variant have lots and stock.
    struct Part {
      std::optional<std::int64_t> batch_id, serial_id;
      std::int64_t qty = 0;
    };
    std::vector<Part> parts;
    const bool stocked = item->kind == "product" && item->variant_id.has_value();
    if (pick.named) {
      for (const auto& lot : pick.lots) {
        QX_CHECK(db::returns::add_lot_returned(conn, lot.id, lot.open_milli, at));
        parts.push_back({lot.batch_id, lot.serial_id, lot.open_milli});
      }
    } else if (stocked) {
      std::int64_t left = line.qtyMilli;
      for (const auto& lot : QX_TRY(db::returns::open_lots(conn, item->id))) {
        if (left <= 0) break;
        const auto take = std::min(left, lot.open_milli);
        QX_CHECK(db::returns::add_lot_returned(conn, lot.id, take, at));
        parts.push_back({lot.batch_id, lot.serial_id, take});
        left -= take;
      }
      if (left > 0) parts.push_back({std::nullopt, std::nullopt, left});
    }

    // The credit note's rows: one a unit that came back by its serial, one
    // for the rest of the line. Each row is priced on what the line gave back
    // before it, so the rows add up to the line priced whole.
    struct Row {
      std::optional<std::int64_t> serial_id;
      std::int64_t qty = 0;
    };
    std::vector<Row> rows;
    std::int64_t by_serial = 0;
    for (const auto& p : parts)
      if (p.serial_id) {
        rows.push_back({p.serial_id, p.qty});
        by_serial += p.qty;
      }
    if (line.qtyMilli > by_serial) rows.push_back({std::nullopt, line.qtyMilli - by_serial});

    const auto before = QX_TRY(db::returns::returned_of_line(conn, item->id));
    const auto net = find_net(values, item->id);
    const bool restock = line.restock && item->kind == "product";
    std::int64_t returned_before = before.qty_milli, refunded_before = before.refund_paisa;
    for (const auto& row : rows) {
      const auto part = QX_TRY(price_return_line(net.net_paisa, net.tax_paisa, item->qty_milli, returned_before,
                                                 refunded_before, row.qty));
      QX_CHECK(add_checked(refund_sum, part.refund_paisa));
      QX_CHECK(add_checked(tax_sum, part.tax_paisa));
      QX_CHECK(db::returns::insert_return_item(conn, return_id, item->id, row.qty, part.refund_paisa, restock,
                                               row.serial_id));
      returned_before += row.qty;
      refunded_before += part.refund_paisa;
    }
    const auto cost = QX_TRY(mul_div_round(item->cost_paisa, line.qtyMilli, 1000));
    QX_CHECK(add_checked(cost_sum, cost));

    for (const auto& p : parts) {
      if (p.serial_id) {
        QX_CHECK(db::stock::take_back_serial(conn, *p.serial_id, line.restock ? "in_stock" : "returned",
                                             invoice.warehouse_id, at));
        // Its warranties go with it, whatever their state.
        QX_CHECK(stock::end_unit_claims(conn, *p.serial_id, at));
      }
      if (!line.restock || !stocked) continue;
      stock::StockMovement m;
      m.variant_id = *item->variant_id;
      m.warehouse_id = invoice.warehouse_id;
      m.batch_id = p.batch_id;
      m.serial_id = p.serial_id;
      m.kind = "return_in";
      m.qty_milli = p.qty;
      m.unit_cost_paisa = item->cost_paisa;
      m.source_type = "return";
      m.source_id = return_id;
      m.reason = request.reason;
      m.user_id = user.id;
      m.at = at;
      m.business_date = business_date;
      QX_CHECK(stock::apply_stock_movement(conn, m, true));
    }
    QX_CHECK(db::invoice_store::reverse_line_commissions(conn, new_ulid(now), business_date, line.qtyMilli,
                                                         item->qty_milli, at, item->id));
  }

  QX_CHECK(db::returns::store_return_totals(conn, return_id, refund_sum, tax_sum, cost_sum));
  QX_CHECK(reverse_return_loyalty(conn, invoice.id, refund_sum, invoice.total_paisa, at));
  for (auto item_id : fully_returned) QX_CHECK(db::warranties::void_line_warranties(conn, item_id, at));
  if (QX_TRY(db::returns::count_returnable_lines(conn, invoice.id)) == 0)
    QX_CHECK(db::loyalty::reverse_coupon_redemptions(conn, invoice.id, at));
  if (invoice.customer_id) QX_CHECK(customer_balance::refresh_customer_balance(conn, *invoice.customer_id, at));

  wire::json after = {{"lines", static_cast<std::int64_t>(lines.size())},
                      {"method", std::string(request.method)},
                      {"returnNo", return_no},
                      {"totalPaisa", refund_sum}};
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      audit::AuditEntry{"return", "invoice", invoice.id, std::nullopt, after, std::string(request.reason)}));
  return return_id;
}

Result<db::returns::ReturnView> create_return(db::Connection& conn, const UserPublic& user,
                                              const ReturnRequest& request, TimePoint now, std::string_view at) {
  const auto id = QX_TRY(record_return(conn, user, request, now, at));
  return db::returns::load_return_view(conn, id);
}

}  // namespace qalix::services::returns
