// The SQL of workshop job cards: the card row, its part and labour lines,
// the card as one view, the job board, and the card's tie to the bill it was
// delivered with. This family is the one writer of job_cards,
// job_card_items and job_card_labour; the invoice side reaches the card only
// through services::jobcards.
//
// The caller holds the database lock; the writers run inside the caller's
// write transaction. Nothing here checks rules, commits or audits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::jobcards {

// One arrival check: its name and "ok", "attention" or "na".
struct CheckItem {
  std::string name;
  std::string state;
  bool operator==(const CheckItem&) const = default;
};
QX_RECORD(CheckItem, "src/commands/jobcards", name, state)

struct JobPartView {
  std::int64_t variantId = 0;
  std::string name;
  std::string code;
  std::string rackLocation;
  std::int64_t qtyMilli = 0;
  // Per whole base unit.
  std::int64_t pricePaisa = 0;
  // qty × price ÷ 1000, rounded half away from zero.
  std::int64_t totalPaisa = 0;
  // All warehouses and batches.
  std::int64_t stockMilli = 0;
  std::string notes;
  bool operator==(const JobPartView&) const = default;
};
QX_RECORD(JobPartView, "src/commands/jobcards", variantId, name, code, rackLocation, qtyMilli, pricePaisa, totalPaisa,
          stockMilli, notes)

struct JobLabourView {
  std::string description;
  std::optional<std::int64_t> mechanicStaffId;
  std::optional<std::string> mechanic;
  std::int64_t hoursMilli = 0;
  std::int64_t amountPaisa = 0;
  bool operator==(const JobLabourView&) const = default;
};
QX_RECORD(JobLabourView, "src/commands/jobcards", description, mechanicStaffId, mechanic, hoursMilli, amountPaisa)

struct JobCardView {
  std::int64_t id = 0;
  std::string jobNo;
  std::string status;
  std::string estimateStatus;
  std::string businessDate;
  std::int64_t customerId = 0;
  std::string customer;
  std::string phone;
  std::int64_t vehicleId = 0;
  std::string regNo;
  // Make and model, blank-joined and trimmed.
  std::string vehicle;
  std::optional<std::int64_t> odometerKm;
  std::string fuelLevel;
  std::string complaints;
  std::vector<CheckItem> checklist;
  std::vector<JobPartView> parts;
  std::vector<JobLabourView> labour;
  std::int64_t partsPaisa = 0;
  std::int64_t labourPaisa = 0;
  // As stored by the last save.
  std::int64_t estimatePaisa = 0;
  std::optional<std::int64_t> mechanicStaffId;
  std::optional<std::string> mechanic;
  std::optional<std::int64_t> bay;
  std::optional<std::string> promisedAt;
  std::optional<std::int64_t> invoiceId;
  std::optional<std::string> invoiceNo;
  std::string notes;
  std::string createdAt;
  // The version of the stored card this view shows (the instant of its last
  // change); a save from a copy of it names it.
  std::string version;
  bool operator==(const JobCardView&) const = default;
};
QX_RECORD(JobCardView, "src/commands/jobcards", id, jobNo, status, estimateStatus, businessDate, customerId, customer,
          phone, vehicleId, regNo, vehicle, odometerKm, fuelLevel, complaints, checklist, parts, labour, partsPaisa,
          labourPaisa, estimatePaisa, mechanicStaffId, mechanic, bay, promisedAt, invoiceId, invoiceNo, notes,
          createdAt, version)

// One card on the job board.
struct JobRow {
  std::int64_t id = 0;
  std::string jobNo;
  std::string status;
  std::string estimateStatus;
  std::string regNo;
  std::string vehicle;
  std::string customer;
  std::optional<std::string> mechanic;
  std::optional<std::int64_t> bay;
  std::optional<std::string> promisedAt;
  std::int64_t estimatePaisa = 0;
  std::string businessDate;
  std::optional<std::string> invoiceNo;
  bool operator==(const JobRow&) const = default;
};
QX_RECORD(JobRow, "src/commands/jobcards", id, jobNo, status, estimateStatus, regNo, vehicle, customer, mechanic, bay,
          promisedAt, estimatePaisa, businessDate, invoiceNo)

// ---- reading ----

// The card with its lines, or NotFound for a missing or deleted card or one
// whose customer or vehicle row is missing. Rows of other tables marked
// deleted still lend their names. An unreadable checklist reads as empty.
Result<JobCardView> load_job_card_view(Connection& conn, std::int64_t id);

// The checklist as stored: a compact JSON array of {name, state}; anything
// else (the column default "{}", malformed text) is the empty list.
std::vector<CheckItem> parse_checklist(std::string_view text);
// The stored form: a compact JSON array of {"name", "state"} in order, "[]"
// for none.
std::string checklist_json(const std::vector<CheckItem>& items);

// What the board filters by: cards still being worked on, plus those changed
// at or after `day_start` (the UTC stamp at which today's business day
// began) or opened on `today`; then the search, unless `pattern` is empty:
// the LIKE pattern (ESCAPE '\') on the job number or customer name, or the
// whole plate key when `plate_key` is not empty.
struct BoardQuery {
  std::string today;
  std::string day_start;
  std::string pattern;
  std::string plate_key;
};
// Promised cards first by promised time, then by id; no limit.
Result<std::vector<JobRow>> load_board(Connection& conn, const BoardQuery& q);

// The owner of a live vehicle; none for a missing or deleted vehicle or one
// without an owner.
Result<std::optional<std::int64_t>> live_vehicle_owner(Connection& conn, std::int64_t vehicle_id);
// Whether a staff row of that id is active (its deletion is not looked at).
Result<bool> staff_is_active(Connection& conn, std::int64_t staff_id);
// Whether the variant belongs to a stock product that is not deleted.
Result<bool> is_stock_part(Connection& conn, std::int64_t variant_id);
// The status of a live card; none for a missing or deleted one.
Result<std::optional<std::string>> live_card_status(Connection& conn, std::int64_t id);
// The version of a card (the instant of its last change); none for a missing one.
Result<std::optional<std::string>> card_version(Connection& conn, std::int64_t id);

// ---- writing ----

// The content columns a save writes (texts already checked and trimmed).
struct CardContent {
  std::int64_t customer_id = 0;
  std::int64_t vehicle_id = 0;
  std::optional<std::int64_t> odometer_km;
  std::string fuel_level;
  std::string complaints;
  std::string checklist_json;
  std::int64_t estimate_paisa = 0;
  std::optional<std::int64_t> mechanic_staff_id;
  std::optional<std::int64_t> bay;
  std::optional<std::string> promised_at;
  std::string notes;
};

// A new card in status "open" with estimate status "none"; answers its id.
Result<std::int64_t> insert_card(Connection& conn, std::string_view uuid, std::string_view job_no, std::int64_t seq,
                                 std::string_view business_date, const CardContent& c, std::string_view at,
                                 std::int64_t user_id);
// Rewrites the content of card `id`; an approved estimate whose amount
// changes goes back to "pending".
Status update_card(Connection& conn, std::int64_t id, const CardContent& c, std::string_view at,
                   std::int64_t user_id);
// Removes every part and labour line of the card.
Status delete_card_lines(Connection& conn, std::int64_t id);
Status insert_part_line(Connection& conn, std::int64_t card_id, std::int64_t variant_id, std::int64_t qty_milli,
                        std::int64_t price_paisa, std::string_view notes);
Status insert_labour_line(Connection& conn, std::int64_t card_id, std::string_view description,
                          std::optional<std::int64_t> mechanic_staff_id, std::int64_t hours_milli,
                          std::int64_t amount_paisa);

// Moves a live working card to `status`; false when no such card is in a
// working state (the state test is in the statement).
Result<bool> set_work_status(Connection& conn, std::int64_t id, std::string_view status, std::string_view at,
                             std::int64_t user_id);
// The customer's decision on the estimate of a live card, whatever its status.
Status set_estimate_status(Connection& conn, std::int64_t id, std::string_view status, std::string_view at,
                           std::int64_t user_id);
// Cancels the card, appending `reason` to its notes after one blank.
Status cancel_card(Connection& conn, std::int64_t id, std::string_view reason, std::string_view at,
                   std::int64_t user_id);

// Marks the card delivered with the bill; false when the card is missing,
// deleted, cancelled or delivered with another bill.
Result<bool> deliver_with_invoice(Connection& conn, std::int64_t card_id, std::int64_t invoice_id,
                                  std::string_view at);
// The card delivered with the bill goes back to "ready" without it.
Status release_invoice(Connection& conn, std::int64_t invoice_id, std::string_view at);

}  // namespace qalix::db::jobcards
