/*
 * Moves stock between two warehouses of the shop, out to another branch as a file, and in from
 * such a file. Each of the three writes a transfer header first, then movements and item rows that
 * carry its id, then one audit entry, and gives back the row reloaded from the database. None of
 * them begins, commits or rolls back a transaction: a refusal midway returns with the earlier
 * writes already made, so the caller has to roll back. An export also leaves a temporary file and
 * a pending record, which finish_interrupted_export reads after a restart and
 * forget_pending_export removes.
 */
#include "services/transfers.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/search.h"
#include "core/stock_marks.h"
#include "core/ulid.h"
#include "core/validate.h"
#include "db/repo/settings.h"
#include "db/repo/stock.h"
#include "services/audit.h"
#include "services/modules.h"
#include "services/numbering.h"
#include "services/time.h"
#include "services/units.h"

namespace qalix::services::transfers {

// A variant's stored cost, put on a branch file's line (see StoredKey).
struct StoredCostRows {
  static constexpr StoredKey key() { return {}; }
};
using audit::AuditEntry;
using db::transfers::TransferRow;
using stock::StockMovement;
using transfer_file::FileLine;

namespace {

// Filled from the business date, not the calendar date: with a day starting at 6, a transfer made
// at 02:00 on 1 April belongs to 31 March and is numbered in March.
constexpr std::string_view kNumberPattern = "TR-{YY}{MM}-{SEQ:5}";

// What the steps after the insert need: the id ties movements, items and the audit entry to the
// record, and the number is printed into a branch file as transferNo.
struct Header {
  std::int64_t id = 0;
  std::string number;
};

// A new transfer record with the next transfer number; notes trimmed and at
// most 300 characters.
Result<Header> insert_transfer_header(db::Connection& conn, std::string_view kind, std::optional<std::int64_t> from,
                                      std::optional<std::int64_t> to, std::string_view branch,
                                      std::optional<std::string_view> file_id, date::year_month_day business_date,
                                      std::string_view notes, std::int64_t user_id, std::string_view at) {
  const std::int64_t seq = QX_TRY(numbering::next_sequence(conn, numbering::Series::transfer));
  Header h;
  h.number = numbering::format_document_number(kNumberPattern, "", business_date, seq);
  const std::string uuid = new_ulid();
  const std::string date_text = time::format_date(business_date);
  const std::string clean_notes = QX_TRY(limit_text(notes, 300));
  h.id = QX_TRY(
      db::transfers::insert_header(conn, db::transfers::HeaderInsert{uuid, h.number, seq, kind, from, to, branch,
                                                                     file_id, date_text, clean_notes, at, user_id}));
  return h;
}

// Compact text with non-ASCII characters kept as they are. The replace handler puts U+FFFD where
// bytes are not valid UTF-8; the default handler would throw, and the callers here report failures
// through Result, not exceptions.
std::string json_array_text(const wire::json& array) {
  return array.dump(-1, ' ', false, wire::json::error_handler_t::replace);
}

// Both dates of a file line are optional, so an absent one passes; one that is present has to
// parse as a date.
bool is_date_or_absent(const std::optional<std::string>& text) { return !text || time::parse_date(*text).has_value(); }

// A mark of the file as the stock writers take it; the reader already
// refused a file whose marks break the rule, with the file's key.
template <class Mark>
Result<Mark> file_mark(std::string_view text) {
  auto mark = Mark::check(text);
  if (!mark) return AppError::validation("errors.transferFile");
  return std::move(mark).value();
}

// The line as the stock writer moves it: its quantity in the product's own
// milli-units, converted as a stock-in converts a line typed in a pack unit.
Result<TransferLine> base_line(db::Connection& conn, const TransferLineInput& in) {
  const auto traits = QX_TRY(stock::load_stock_traits(conn, in.variantId));
  // Quantities count thousandths, so two packs of 12 typed as 2000 come back as 24000 of the
  // product's own unit.
  const auto typed = QX_TRY(
      units::line_in_base_units(conn, traits.product_id, traits.unit_id, in.unitId, in.qtyMilli, "errors.transferUnit"));
  // The limit is tested again after the conversion, because a typed quantity within it can grow
  // past it when multiplied by the pack size.
  const auto qty = decltype(TransferLine::qtyMilli)::from(typed.base_milli);
  if (!qty) return AppError::validation("errors.quantity");
  return TransferLine{in.variantId, in.batchId, *qty, in.serials};
}

}  // namespace

// Only looks things up and reports; import_branch_transfer turns the same findings into refusals.
// The preview has one line for each file line, in the same order, and the import relies on that
// when it pairs the two lists by index.
Result<TransferPreview> build_transfer_preview(db::Connection& conn, const TransferFile& file) {
  TransferPreview p;
  p.fileId = file.fileId;
  p.fromShop = file.fromShop;
  p.toBranch = file.toBranch;
  p.transferNo = file.transferNo;
  p.businessDate = file.businessDate;
  for (const auto& line : file.lines) {
    TransferPreviewLine pl;
    pl.line = line;
    if (auto hit = QX_TRY(db::stock::match_file_line(conn, line.code, line.barcode))) {
      pl.variantId = hit->variant_id;
      pl.localName = std::move(hit->name);
      pl.unitCode = std::move(hit->unit_code);
    } else {
      // An unmatched line stays in the preview without a variantId, so the user can see which
      // product is unknown here. A count of zero therefore means that each line has its variantId.
      ++p.missing;
    }
    p.lines.push_back(std::move(pl));
  }
  p.alreadyImported = QX_TRY(db::transfers::file_imported(conn, file.fileId));
  return p;
}

Result<TransferRow> transfer_stock(db::Connection& conn, const UserPublic& user, const TransferInput& input,
                                   TimePoint now, std::string_view at) {
  QX_CHECK(modules::require_module(conn, modules::Module::warehouses));
  const std::int64_t from = QX_TRY(stock::resolve_transfer_warehouse(conn, input.fromWarehouseId));
  const std::int64_t to = QX_TRY(stock::resolve_transfer_warehouse(conn, input.toWarehouseId));
  // The source may be left out and is then whatever the resolver gives, but the destination must
  // be named. Leaving it out is refused with the same key as naming the source warehouse twice.
  if (!input.toWarehouseId || to == from) return AppError::validation("errors.sameWarehouse");
  if (input.lines.empty()) return AppError::validation("errors.noLines");
  const auto business_date = QX_TRY(time::compute_business_date(conn, now));
  const std::string date_text = time::format_date(business_date);
  const auto header = QX_TRY(
      insert_transfer_header(conn, "internal", from, to, "", std::nullopt, business_date, input.notes, user.id, at));

  for (const auto& typed : input.lines) {
    QX_CHECK(stock::require_stock_variant(conn, typed.variantId));
    const TransferLine line = QX_TRY(base_line(conn, typed));
    // Read once per typed line and used for both movements and the item row, so the goods arrive
    // at the value at which they left.
    const std::int64_t cost = QX_TRY(stock::read_variant_cost(conn, line.variantId));
    // Planned inside the loop, after the movements of earlier lines are booked, so a second line
    // for the same variant is planned against the stock the first one left.
    const auto lots = QX_TRY(stock::plan_stock_out(conn, line, from));
    for (const auto& lot : lots) {
      // A lot is booked as a pair under the same header: a lot of 3000 gives -3000 in the source
      // and then +3000 in the destination. The record is reused for the second half, so batch,
      // serial, cost and date cannot differ between the two.
      StockMovement m{line.variantId, from, lot.batch_id, lot.serial_id, "transfer_out",
                      -lot.qty_milli, cost, "transfer",   header.id,     "",
                      user.id,        at,   date_text};
      QX_CHECK(stock::apply_stock_movement(conn, m, false));
      m.warehouse_id = to;
      m.kind = "transfer_in";
      m.qty_milli = lot.qty_milli;
      QX_CHECK(stock::apply_stock_movement(conn, m, true));
      // Item rows of an internal transfer hold serial ids, while those of a branch export or
      // import hold the serial texts. Code that reads the column has to know the kind of transfer.
      wire::json serials = wire::json::array();
      if (lot.serial_id) {
        QX_CHECK(db::stock::move_serial(conn, *lot.serial_id, to, at));
        serials.push_back(*lot.serial_id);
      }
      QX_CHECK(db::transfers::insert_item(conn, header.id, line.variantId, lot.batch_id, lot.qty_milli, cost,
                                          json_array_text(serials)));
    }
  }
  wire::json after = {{"from", from}, {"to", to}, {"lines", input.lines.size()}};
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     AuditEntry{"transfer", "stock", header.id, std::nullopt, after, std::nullopt}));
  return db::transfers::load_row(conn, header.id);
}

// Takes the stock out and writes the file under a temporary name only. The caller receives it in
// temp, commits, and then renames it, so the target never shows a transfer that was not booked.
// The toWarehouseId of the input is not used here.
Result<TransferRow> export_branch_transfer(db::Connection& conn, const UserPublic& user, std::string_view branch,
                                           const TransferInput& input, const ExportFolder& folder, TimePoint now,
                                           std::string_view at, std::optional<ExportFile>& temp) {
  const std::int64_t source = QX_TRY(stock::resolve_transfer_warehouse(conn, input.fromWarehouseId));
  if (input.lines.empty()) return AppError::validation("errors.noLines");
  const auto business_date = QX_TRY(time::compute_business_date(conn, now));
  const std::string date_text = time::format_date(business_date);
  // The same id goes into the header and into the file; the receiving shop stores it and checks it
  // to refuse a second import.
  const std::string file_id = new_ulid();
  const auto header =
      QX_TRY(insert_transfer_header(conn, "branch_out", source, std::nullopt, branch, std::string_view(file_id),
                                    business_date, input.notes, user.id, at));

  std::vector<FileLine> file_lines;
  for (const auto& typed : input.lines) {
    QX_CHECK(stock::require_stock_variant(conn, typed.variantId));
    const TransferLine line = QX_TRY(base_line(conn, typed));
    const auto variant = QX_TRY(db::stock::read_variant_file_data(conn, line.variantId));
    // The receiving shop finds a product by code or barcode alone, so a line with neither could
    // not be matched there.
    if (variant.code.empty() && variant.barcode.empty()) return AppError::validation("errors.transferNeedsCode");
    const auto lots = QX_TRY(stock::plan_stock_out(conn, line, source));
    for (const auto& lot : lots) {
      QX_CHECK(stock::apply_stock_movement(
          conn,
          StockMovement{line.variantId, source, lot.batch_id, lot.serial_id, "transfer_out", -lot.qty_milli,
                        variant.cost_paisa, "transfer", header.id, branch, user.id, at, date_text},
          false));
      // A lot without a batch keeps the default values, so such lots of one product compare equal
      // below and share a file line.
      db::stock::BatchData batch;
      if (lot.batch_id) batch = QX_TRY(db::stock::read_batch_data(conn, *lot.batch_id));
      std::optional<std::string> serial;
      if (lot.serial_id) {
        QX_CHECK(db::stock::mark_serial_transferred(conn, *lot.serial_id, at));
        serial = QX_TRY(db::stock::read_serial_text(conn, *lot.serial_id));
      }
      wire::json serials = wire::json::array();
      if (serial) serials.push_back(*serial);
      QX_CHECK(db::transfers::insert_item(conn, header.id, line.variantId, lot.batch_id, lot.qty_milli,
                                          variant.cost_paisa, json_array_text(serials)));

      // Lots are merged by code, barcode, batch number and expiry date; name, cost and
      // manufacturing date stay those of the first lot. Two serial lots of 1000 become one line of
      // 2000 with two serials, which is the ratio the import demands.
      auto same = std::find_if(file_lines.begin(), file_lines.end(), [&](const FileLine& f) {
        return f.code == variant.code && f.barcode == variant.barcode && f.batchNo == batch.batch_no &&
               f.expiryDate == batch.expiry_date;
      });
      // A line of the file is read back as a quantity within the limit: lots
      // merged beyond it are refused here rather than written unreadable.
      using FileQty = decltype(FileLine::qtyMilli);
      if (same != file_lines.end()) {
        std::int64_t merged = 0;
        // The sum is tested for overflow before its range is, since a signed overflow would leave
        // no meaningful value to compare.
        if (__builtin_add_overflow(same->qtyMilli.value(), lot.qty_milli, &merged) || !FileQty::from(merged))
          return AppError::validation("errors.quantity");
        same->qtyMilli = *FileQty::from(merged);
        if (serial) same->serials.push_back(*serial);
      } else {
        const auto qty = FileQty::from(lot.qty_milli);
        if (!qty) return AppError::validation("errors.quantity");
        FileLine f{variant.code,   variant.barcode,    variant.name,
                   *qty,           decltype(FileLine::unitCostPaisa)::from_stored(
                       StoredCostRows::key(), variant.cost_paisa), batch.batch_no,
                   batch.mfg_date, batch.expiry_date,  {}};
        if (serial) f.serials.push_back(*serial);
        file_lines.push_back(std::move(f));
      }
    }
  }

  TransferFile file;
  file.format = std::string(transfer_file::kFormatTag);
  file.fileId = file_id;
  file.fromShop = QX_TRY(db::settings::read_setting_text(conn, db::settings::TextSetting::shop_name));
  file.toBranch = branch;
  file.transferNo = header.number;
  file.businessDate = date_text;
  file.lines = std::move(file_lines);
  // Limited in the same way as the header's notes, so the file and the stored transfer carry the
  // same text.
  file.notes = QX_TRY(limit_text(input.notes, 300));
  // Has to come after the last change to any other field, as the checksum covers them all. Its own
  // field counts as empty in the text that is hashed.
  file.checksum = transfer_file::transfer_file_checksum(file);

  // Counts the lines of the file after merging, whereas the audit entry of an internal transfer
  // counts the lines as typed.
  wire::json after = {{"branch", std::string(branch)}, {"fileId", file_id}, {"lines", file.lines.size()}};
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id, AuditEntry{"transfer_out", "stock", header.id, std::nullopt, after, std::nullopt}));
  // Written only after the stock steps have passed, so a refused line leaves no file behind.
  temp.emplace(QX_TRY(transfer_file::write_beside(folder, transfer_file::render_transfer_file(file))));
  // Committed with the transfer: should the program stop before the rename,
  // the next start puts the file in place (finish_interrupted_export).
  const wire::json pending = {{"temp", temp->temp_path().string()}, {"path", temp->final_path().string()}};
  QX_CHECK(db::settings::set_app_meta(conn, kPendingExportKey,
                                      pending.dump(-1, ' ', false, wire::json::error_handler_t::replace)));
  return db::transfers::load_row(conn, header.id);
}

// Having no pending record is the normal case and counts as success. The record is not deleted
// here, even after the file was moved; that is left to forget_pending_export.
Status finish_interrupted_export(const AppState& state, db::Connection& conn) {
  const auto stored = QX_TRY(db::settings::get_app_meta(conn, kPendingExportKey));
  if (!stored) return {};
  // With exceptions turned off, malformed text parses to a discarded value, which is not an object
  // and so ends in the error below instead of a throw.
  const auto pending = wire::json::parse(*stored, nullptr, false);
  if (!pending.is_object() || !pending.contains("temp") || !pending["temp"].is_string() ||
      !pending.contains("path") || !pending["path"].is_string())
    return AppError::internal("unreadable " + std::string(kPendingExportKey));
  const std::filesystem::path temp = pending["temp"].get<std::string>();
  const std::filesystem::path path = pending["path"].get<std::string>();
  // Only the export's own temporary file beside its target is ever moved,
  // and only to a target the rule accepts today: the row may come from
  // anywhere (a restored backup) and names any two files.
  if (temp.parent_path() != path.parent_path() ||
      !is_export_temp_of(temp.filename().string(), path.filename().string()))
    return AppError::internal(std::string(kPendingExportKey) + " names no temporary file of its target");
  const auto target = QX_TRY(ExportTarget::file(state, path.string()));
  if (QX_TRY(target.finish_leftover(temp.filename().string())))
    log::info("zuq_lib", "branch transfer file " + path.string() + " moved into place after a restart");
  return {};
}

// Belongs after the file is in place or the export is undone. Removed earlier, a stop before the
// rename would leave a committed transfer whose file no restart could finish.
Status forget_pending_export(db::Connection& conn) { return db::settings::delete_app_meta(conn, kPendingExportKey); }

// Expects a branch export that still stands: neither the kind nor the status of the row is looked
// at here. The counter-movements carry the business date of the undo, not that of the export.
Status undo_branch_export(db::Connection& conn, const UserPublic& user, const TransferRow& row, TimePoint now,
                          std::string_view at) {
  const auto business_date = QX_TRY(time::compute_business_date(conn, now));
  const std::string date_text = time::format_date(business_date);
  QX_CHECK(stock::reverse_stock_movements(conn, "transfer", row.id, "transfer_in", row.branchName, user.id, at,
                                          date_text));
  // The list is taken before the release because the loop after it still needs to know which
  // serials this transfer had sent away.
  const auto back = QX_TRY(db::stock::transferred_serials(conn, row.id));
  QX_CHECK(db::stock::release_transferred_serials(conn, row.id, at));
  for (auto serial_id : back) QX_CHECK(stock::end_unit_claims(conn, serial_id, at));
  QX_CHECK(db::transfers::mark_cancelled(conn, row.id, at, user.id));
  wire::json before = {{"status", "done"}};
  wire::json after = {{"status", "cancelled"}, {"transferNo", row.transferNo}};
  return audit::append_audit_entry(
      conn, at, user.id, AuditEntry{"transfer_out_undone", "stock", row.id, before, after, std::nullopt});
}

// Books the whole file or refuses it. Some refusals come after earlier lines were written, so an
// error here must end in a rollback.
Result<TransferRow> import_branch_transfer(db::Connection& conn, const UserPublic& user, const TransferFile& file,
                                           std::optional<std::int64_t> warehouse_id, TimePoint now,
                                           std::string_view at) {
  // Built afresh instead of being taken from the caller, so the check for an earlier import and
  // the product matches reflect the database as it is now.
  const auto preview = QX_TRY(build_transfer_preview(conn, file));
  if (preview.alreadyImported) return AppError::validation("errors.transferImported");
  // One unknown product refuses the whole file. This is also what makes reading variantId without
  // a test valid in the loop below.
  if (preview.missing > 0) return AppError::validation("errors.transferMissing");
  const std::int64_t target = QX_TRY(stock::resolve_transfer_warehouse(conn, warehouse_id));
  const auto business_date = QX_TRY(time::compute_business_date(conn, now));
  const std::string date_text = time::format_date(business_date);
  const auto header =
      QX_TRY(insert_transfer_header(conn, "branch_in", std::nullopt, target, file.fromShop,
                                    std::string_view(file.fileId), business_date, file.notes, user.id, at));
  const bool batches_on =
      QX_TRY(modules::read_module_enabled(conn, modules::get_module_name(modules::Module::batches_expiry)));
  const bool serials_on =
      QX_TRY(modules::read_module_enabled(conn, modules::get_module_name(modules::Module::serials)));

  // The checksum only proves the file is as its writer made it, not that
  // its numbers are sane: each line's quantity, cost and dates are checked
  // here before anything of it is booked.
  std::int64_t total = 0;
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    const FileLine& line = file.lines[i];
    const std::int64_t variant = *preview.lines[i].variantId;
    const auto traits = QX_TRY(stock::load_stock_traits(conn, variant));
    // For a product that is not fractional 2000 passes and 1500 is refused. The running total
    // serves only to refuse a file whose quantities together overflow 64 bits; its value is not
    // used afterwards.
    if (line.qtyMilli < 1 || (!traits.is_fractional && line.qtyMilli % 1000 != 0) || line.unitCostPaisa < 0 ||
        __builtin_add_overflow(total, line.qtyMilli.value(), &total) || !is_date_or_absent(line.mfgDate) ||
        !is_date_or_absent(line.expiryDate))
      return AppError::validation("errors.transferFile");

    std::optional<std::int64_t> batch;
    // With the module off, or for a product without batches, the line is booked with no batch,
    // though its dates still had to parse.
    if (batches_on && traits.has_batches) {
      std::optional<std::string_view> mfg, expiry;
      if (line.mfgDate) mfg = *line.mfgDate;
      if (line.expiryDate) expiry = *line.expiryDate;
      const BatchNo batch_no = QX_TRY(file_mark<BatchNo>(line.batchNo));
      batch = QX_TRY(stock::find_or_create_batch(conn, variant, batch_no, mfg, expiry, line.unitCostPaisa, at));
    }
    // Runs while the stock on hand does not yet include this line. After the movement, an average
    // weighted by the stock on hand would count the new goods twice.
    QX_CHECK(stock::update_average_cost(conn, variant, line.qtyMilli, line.unitCostPaisa, at));

    StockMovement m{
        variant,   target,        batch,   std::nullopt, "transfer_in", line.qtyMilli, line.unitCostPaisa, "transfer",
        header.id, file.fromShop, user.id, at,           date_text};
    // A serialized product whose line lists no serials is not refused; it is booked as a plain
    // quantity in the else branch.
    if (serials_on && traits.is_serialized && !line.serials.empty()) {
      // One serial stands for one whole unit: 3000 needs exactly three serials, and 2500 is
      // refused whatever the list holds.
      if (line.qtyMilli % 1000 != 0 || static_cast<std::int64_t>(line.serials.size()) != line.qtyMilli / 1000)
        return AppError::validation("errors.serialsCount");
      for (const auto& text : line.serials) {
        const Serial serial = QX_TRY(file_mark<Serial>(text));
        // A branch file taken in is not undone: it keeps nothing of what it ended.
        m.serial_id = QX_TRY(stock::bring_unit_in(conn, variant, serial, target, std::nullopt, at));
        // Replaces the line's full quantity, so three serials give three movements of 1000 that
        // add up to the 3000 of the line.
        m.qty_milli = 1000;
        QX_CHECK(stock::apply_stock_movement(conn, m, true));
      }
    } else {
      QX_CHECK(stock::apply_stock_movement(conn, m, true));
    }
    // One item per file line, with its full quantity. The serial texts are kept even when serials
    // are not tracked here.
    QX_CHECK(db::transfers::insert_item(conn, header.id, variant, batch, line.qtyMilli, line.unitCostPaisa,
                                        json_array_text(wire::json(line.serials))));
  }
  wire::json after = {{"fileId", file.fileId}, {"fromShop", file.fromShop}, {"lines", file.lines.size()}};
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     AuditEntry{"transfer_in", "stock", header.id, std::nullopt, after, std::nullopt}));
  return db::transfers::load_row(conn, header.id);
}

}  // namespace qalix::services::transfers
