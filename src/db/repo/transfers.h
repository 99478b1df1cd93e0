// The SQL of transfer records: stock_transfers and stock_transfer_items. Rows
// are written once, complete, inside the transfer command's transaction, and
// never changed afterwards, except that a branch export whose file could not
// be put in place is marked "cancelled" when it is undone. The caller holds
// the database lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::transfers {

struct TransferRow {
  std::int64_t id = 0;
  std::string transferNo;
  std::string kind;
  std::optional<std::string> fromWarehouse;
  std::optional<std::string> toWarehouse;
  std::string branchName;
  std::string businessDate;
  std::int64_t items = 0;
  std::int64_t qtyMilli = 0;
  std::string notes;
  bool operator==(const TransferRow&) const = default;
};
QX_RECORD(TransferRow, "src/commands/transfers", id, transferNo, kind, fromWarehouse, toWarehouse, branchName,
          businessDate, items, qtyMilli, notes)

struct HeaderInsert {
  std::string_view uuid;
  std::string_view transfer_no;
  std::int64_t seq = 0;
  std::string_view kind;  // "internal", "branch_out" or "branch_in"
  std::optional<std::int64_t> from_warehouse_id;
  std::optional<std::int64_t> to_warehouse_id;
  std::string_view branch_name;
  std::optional<std::string_view> file_id;
  std::string_view business_date;
  std::string_view notes;
  std::string_view at;
  std::int64_t user_id = 0;
};
// Inserts the header with status "done"; returns its id.
Result<std::int64_t> insert_header(Connection& conn, const HeaderInsert& h);

// One item row; `serials_json` is the compact JSON array of the lot's serials.
Status insert_item(Connection& conn, std::int64_t transfer_id, std::int64_t variant_id,
                   std::optional<std::int64_t> batch_id, std::int64_t qty_milli, std::int64_t unit_cost_paisa,
                   std::string_view serials_json);

// The row of one transfer; a database error when it does not exist.
Result<TransferRow> load_row(Connection& conn, std::int64_t transfer_id);
// The 200 newest transfers of every kind, newest first; cancelled ones left out.
Result<std::vector<TransferRow>> newest_rows(Connection& conn);

// Marks an undone transfer "cancelled" (its movements are reversed by the caller).
Status mark_cancelled(Connection& conn, std::int64_t transfer_id, std::string_view at, std::int64_t user_id);

// Whether a "branch_in" transfer holds this file id.
Result<bool> file_imported(Connection& conn, std::string_view file_id);

}  // namespace qalix::db::transfers
