// Warranties of items sold: the rows a saved bill writes, the counter's
// lookup by serial, invoice number or phone, and the status a claim sets.
// Callers hold the database lock, writers their write transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::warranties {

struct WarrantyRow {
  std::int64_t id = 0;
  std::string product;
  std::optional<std::string> serial;
  std::int64_t invoiceId = 0;
  std::string invoiceNo;
  std::optional<std::string> customer;
  std::optional<std::string> phone;
  std::string startsOn;
  std::string endsOn;
  // "active", "claimed" or "void"; an active warranty past its end is shown as expired on screen.
  std::string status;
  std::int64_t daysLeft = 0;
  std::string notes;
  bool operator==(const WarrantyRow&) const = default;
};
QX_RECORD(WarrantyRow, "src/commands/retail", id, product, serial, invoiceId, invoiceNo, customer, phone, startsOn,
          endsOn, status, daysLeft, notes)

// Warranties of live bills whose serial key equals `serial_key` (never when
// it is empty), whose invoice number equals `invoice_no` (ASCII case
// ignored), or whose customer's phone key equals `phone_key` (never when
// empty); latest end date first, at most 100. daysLeft is left 0.
Result<std::vector<WarrantyRow>> find_warranties(Connection& conn, std::string_view serial_key,
                                                 std::string_view invoice_no, std::string_view phone_key);

// Sets the status, appends a non-empty note after one space, stamps
// updated_at; false when no warranty has that id.
Result<bool> set_warranty_status(Connection& conn, std::int64_t id, std::string_view status, std::string_view note,
                                 std::string_view at);

// The product's warranty_months; database error when the product has no row.
Result<std::int64_t> product_warranty_months(Connection& conn, std::int64_t product_id);

// The serials sold on a bill line, in the order of its portions.
Result<std::vector<std::int64_t>> line_serial_ids(Connection& conn, std::int64_t invoice_item_id);

// Voids every warranty of a serial, or of a line, that is not void yet,
// whatever its state: a unit that came back is covered by none of them.
Status void_serial_warranty(Connection& conn, std::int64_t serial_id, std::string_view at);
Status void_line_warranties(Connection& conn, std::int64_t invoice_item_id, std::string_view at);
// Whether the goods of warranty `id` are no longer with the customer: its
// bill is deleted, or its unit is no longer with its line (it came back, or
// a door took it into stock since; sold again, it is with the newer line),
// or, for a warranty without a serial, its whole line came back. False when
// there is no such warranty.
Result<bool> warranty_goods_are_back(Connection& conn, std::int64_t id);
// Every warranty of the invoice's lines: voided (deleting the invoice) or
// removed (rewriting its lines).
Status void_invoice_warranties(Connection& conn, std::int64_t invoice_id, std::string_view at);
Status delete_invoice_warranties(Connection& conn, std::int64_t invoice_id);

// A warranty row whole, as a correction that keeps its goods keeps it.
struct StoredWarranty {
  std::int64_t id = 0;
  std::string uuid;
  std::optional<std::int64_t> serial_id;
  std::int64_t invoice_item_id = 0;
  std::string starts_on;
  std::string ends_on;
  std::string status;
  std::string notes;
  std::string created_at;
  std::string updated_at;
};
// Every warranty of the invoice's lines, in id order.
Result<std::vector<StoredWarranty>> load_invoice_warranty_rows(Connection& conn, std::int64_t invoice_id);
// Puts `w` back as it was (its id, uuid, dates, status and notes) on line
// `invoice_item_id` for `customer_id`; its id must be free.
Status put_back_warranty(Connection& conn, const StoredWarranty& w, std::int64_t invoice_item_id,
                         std::optional<std::int64_t> customer_id);
// Whether line `invoice_item_id` has a warranty for unit `serial_id` (none:
// the line's own, without a serial).
Result<bool> line_has_warranty(Connection& conn, std::int64_t invoice_item_id, std::optional<std::int64_t> serial_id);

Status insert_warranty(Connection& conn, std::optional<std::int64_t> serial_id, std::int64_t invoice_item_id,
                       std::optional<std::int64_t> customer_id, std::string_view starts_on, std::string_view ends_on,
                       std::string_view at);

}  // namespace qalix::db::warranties
