// The due-for-service list's tables: the five reminder rules, the rebuilt
// reminder schedule and the call outcomes, with the reads of customers,
// vehicles and bills that the rebuild derives reminders from. Callers hold
// the database lock; writers run inside the caller's write transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/amount.h"
#include "core/counted.h"
#include "core/error.h"
#include "core/lenient_record.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::reminders {

// The five kinds, in the order of the rebuild and of the due list's counts.
inline constexpr std::string_view kReminderKinds[] = {"service_due", "rotation_due", "product_due", "dormant",
                                                      "credit_due"};
bool is_reminder_kind(std::string_view kind);

/// One reminder rule (Settings → Reminders).
struct ReminderRule {
  std::string kind;
  bool isEnabled = false;
  /// Show reminders this many days before they are due.
  Counted<counts::Days> daysBefore = 0;
  std::optional<Counted<counts::Days>> intervalDays;
  std::optional<Counted<counts::Km>> intervalKm;
  /// Credit is chased above this balance (null = 50000).
  std::optional<Amount<"errors.reminderRule">> thresholdPaisa;
  /// Credit is chased when older than this many days (null = 15).
  std::optional<Counted<counts::Days>> minAgeDays;
  bool operator==(const ReminderRule&) const = default;
};
QX_RECORD(ReminderRule, "src/db/repo/reminders", kind, isEnabled, daysBefore, intervalDays, intervalKm, thresholdPaisa,
          minAgeDays)
QX_LENIENT_RECORD(ReminderRule, R"({"intervalDays": null, "intervalKm": null, "thresholdPaisa": null,
                                    "minAgeDays": null})")

// The five rules ordered by kind (credit_due, dormant, product_due,
// rotation_due, service_due).
Result<std::vector<ReminderRule>> list_reminder_rules(Connection& conn);
// The rule of one kind; none when its row is missing.
Result<std::optional<ReminderRule>> read_reminder_rule(Connection& conn, std::string_view kind);
// Replaces every value of the kind's row; absent values become NULL.
Status update_reminder_rule(Connection& conn, const ReminderRule& rule, std::string_view at);

// The kind's days_before; 0 when the row is missing or cannot be read.
std::int64_t reminder_days_before(Connection& conn, std::string_view kind);

// Open reminders of each kind of kReminderKinds due on or before that
// kind's limit date ("YYYY-MM-DD"), in one pass over the schedule.
Result<std::vector<std::int64_t>> count_open_due(Connection& conn, const std::vector<std::string>& limit_dates);

// ---- what the rebuild reads ----

struct VehicleVisit {  // service_due
  std::int64_t vehicle_id = 0, customer_id = 0;
  std::string last_visit_date;
  std::optional<std::string> expected_visit_date;
  std::optional<std::int64_t> next_due_km;
};
Result<std::vector<VehicleVisit>> read_service_rows(Connection& conn, std::optional<std::int64_t> customer_id);

struct RotationRow {  // rotation_due
  std::int64_t vehicle_id = 0, customer_id = 0;
  std::optional<std::int64_t> daily_km;
  std::int64_t invoice_id = 0;
  std::string business_date;
  std::int64_t odometer_km = 0;
};
Result<std::vector<RotationRow>> read_rotation_rows(Connection& conn, std::optional<std::int64_t> customer_id);

struct ProductLine {  // product_due
  std::int64_t item_id = 0, customer_id = 0;
  std::optional<std::int64_t> vehicle_id;
  std::int64_t product_id = 0;
  std::string business_date;
  std::optional<std::string> reminder_due_date;
  std::optional<std::int64_t> reminder_due_km, odometer_km, daily_km;
};
Result<std::vector<ProductLine>> read_product_rows(Connection& conn, std::optional<std::int64_t> customer_id);

struct CustomerVisit {  // dormant
  std::int64_t customer_id = 0;
  std::string last_visit_date;
};
Result<std::vector<CustomerVisit>> read_dormant_rows(Connection& conn, std::optional<std::int64_t> customer_id);

struct CustomerBalance {  // credit_due
  std::int64_t customer_id = 0, balance_paisa = 0;
};
Result<std::vector<CustomerBalance>> read_credit_rows(Connection& conn, std::optional<std::int64_t> customer_id);

// One line of the customer's statement as the credit reminder reads it:
// its business date and its effect on the balance (+ owes more), in
// statement order (date, creation time, id).
struct StatementAmount {
  std::string date;
  std::int64_t amount_paisa = 0;
};
Result<std::vector<StatementAmount>> read_statement_amounts(Connection& conn, std::int64_t customer_id);

// The earliest promised payment date of the customer's live credit bills.
Result<std::optional<std::string>> read_promised_date(Connection& conn, std::int64_t customer_id);

// The statements, in one pass, of every customer read_credit_rows lists for
// the whole shop whose statement can give a credit reminder: one owing more
// than `threshold`, or with a promised date (read_promised_date). By
// customer id, then each in statement order.
struct CustomerStatementAmount {
  std::int64_t customer_id = 0;
  StatementAmount line;
};
Result<std::vector<CustomerStatementAmount>> read_all_statement_amounts(Connection& conn, std::int64_t threshold);
// read_promised_date of every customer that has one.
Result<std::unordered_map<std::int64_t, std::optional<std::string>>> read_all_promised_dates(Connection& conn);

// ---- whether the schedule is up to date ----

// The count of changes that concern every customer's reminders (kept by
// triggers), the count the last whole-shop rebuild left (none before the
// first), and the customers marked since then as having changed.
struct InputChanges {
  std::int64_t changes = 0;
  std::optional<std::int64_t> rebuilt_at;
  std::int64_t marked = 0;
};
Result<InputChanges> read_input_changes(Connection& conn);
// The customers marked as changed, by id.
Result<std::vector<std::int64_t>> read_marked_customers(Connection& conn);
// Records that the schedule is now what a whole-shop rebuild makes of the
// current data: `whole` after a whole-shop rebuild (the count), else after
// a rebuild of every marked customer (the marks only).
Status mark_schedule_rebuilt(Connection& conn, bool whole);

// ---- the schedule ----

struct Candidate {
  std::string kind;
  std::int64_t customer_id = 0;
  std::optional<std::int64_t> vehicle_id, invoice_item_id, product_id;
  std::string due_date;
  std::optional<std::int64_t> due_km, amount_paisa;
  std::string source_key;
};

// Inserts an open row, or refreshes the row of the same source key: its
// due values, vehicle and customer (a vehicle or customer may have changed
// hands, or customers been merged), reopening it when it was done and
// leaving dismissed alone.
Status upsert_reminder(Connection& conn, const Candidate& c, std::string_view uuid, std::string_view at);

// Every row of the schedule by source key, as the whole-shop rebuild
// compares its candidates with them.
struct ScheduleRow {
  std::int64_t id = 0;
  std::string status;
  std::int64_t customer_id = 0;
  std::optional<std::int64_t> vehicle_id;
  std::string due_date;
  std::optional<std::int64_t> due_km, amount_paisa;
};
Result<std::unordered_map<std::string, ScheduleRow>> read_schedule_rows(Connection& conn);
// The row of one source key, if any.
Result<std::optional<ScheduleRow>> read_schedule_row(Connection& conn, std::string_view source_key);

// Open rows (id, source_key) of one customer or of all.
Result<std::vector<std::pair<std::int64_t, std::string>>> read_open_reminders(
    Connection& conn, std::optional<std::int64_t> customer_id);
Status close_reminder(Connection& conn, std::int64_t id, std::string_view at);

// ---- call outcomes ----

// Stamps the reminder (dismissing it for "not_interested"); false when no
// reminder has that id.
Result<bool> touch_reminder_for_outcome(Connection& conn, std::int64_t schedule_id, std::string_view outcome,
                                        std::string_view at);
Status insert_outcome(Connection& conn, std::int64_t schedule_id, std::string_view outcome, std::string_view note,
                      std::string_view at, std::int64_t user_id);

// ---- the due list ----

/// One reminder on the due list.
struct DueRow {
  std::int64_t id = 0;
  std::string kind;
  std::string status;
  std::int64_t customerId = 0;
  std::string customer;
  std::string phone;
  std::string area;
  std::optional<std::int64_t> vehicleId;
  std::optional<std::string> regNo;
  std::optional<std::string> vehicle;
  std::optional<std::string> vehicleType;
  std::optional<std::string> product;
  std::string dueDate;
  std::optional<std::int64_t> dueKm;
  std::optional<std::int64_t> amountPaisa;
  std::optional<std::string> lastVisit;
  std::int64_t daysLate = 0;
  std::optional<std::string> lastOutcome;
  std::optional<std::string> lastNote;
  std::optional<std::string> lastCalledAt;
  bool operator==(const DueRow&) const = default;
};
QX_RECORD(DueRow, "src/db/repo/reminders", id, kind, status, customerId, customer, phone, area, vehicleId, regNo,
          vehicle, vehicleType, product, dueDate, dueKm, amountPaisa, lastVisit, daysLate, lastOutcome, lastNote,
          lastCalledAt)

// The due list's conditions, already checked and cleaned by the caller.
struct DueQuery {
  std::string kind;
  std::string date_to;  // "YYYY-MM-DD"
  bool include_dismissed = false;
  std::optional<std::string> date_from;     // compared as text
  std::optional<std::string> vehicle_type;  // also when empty
  std::optional<std::string> area_pattern;  // a LIKE pattern
  std::optional<std::string> q_pattern;     // a LIKE pattern, with q_plate_key
  std::string q_plate_key;
  std::string today;  // "YYYY-MM-DD", for daysLate
};
// The matching reminders by due date, then customer name; at most 1000.
Result<std::vector<DueRow>> query_due_rows(Connection& conn, const DueQuery& q);

}  // namespace qalix::db::reminders
