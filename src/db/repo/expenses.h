// The SQL of the shop's own money books: expenses and other income (two
// tables of one shape, picked by `MoneyKind`), their categories, and the
// copies of recurring expenses. Their one writer. The caller holds the
// database lock; the writers run inside the caller's write transaction. Every
// statement text is made from fixed pieces picked by the kind; caller text
// reaches SQL only as bound parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/amount.h"
#include "core/counted.h"
#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::expenses {

// Which money book a command works on.
enum class MoneyKind { expense, revenue };
QX_ENUM(MoneyKind, "src/commands/expenses", expense, revenue)

// The repeat interval of an expense.
enum class Recurring { none, daily, weekly, monthly, quarterly, yearly };
QX_ENUM(Recurring, "src/commands/expenses", none, daily, weekly, monthly, quarterly, yearly)

std::string_view recurring_text(Recurring r);
// The interval of a stored text; a text outside the six reads as none.
Recurring parse_recurring(std::string_view text);
// The category kind of a book: "expense" or "income".
std::string_view category_kind(MoneyKind k);
// The audit entity of a book: "expenses" or "revenues".
std::string_view book_entity(MoneyKind k);

struct MoneyCategory {
  std::int64_t id = 0;
  std::string kind;
  std::string name;
  bool isActive = false;
  bool operator==(const MoneyCategory&) const = default;
};
QX_RECORD(MoneyCategory, "src/commands/expenses", id, kind, name, isActive)

struct MoneyRow {
  std::int64_t id = 0;
  std::string businessDate;
  std::int64_t categoryId = 0;
  std::string category;
  std::int64_t amountPaisa = 0;
  std::int64_t paymentTypeId = 0;
  std::string paymentType;
  std::string reference;
  std::string description;
  std::optional<std::int64_t> staffId;
  std::optional<std::string> staff;
  Recurring recurring = Recurring::none;
  // A copy made from a recurring expense.
  bool fromRecurring = false;
  std::optional<std::string> createdBy;
  bool operator==(const MoneyRow&) const = default;
};
QX_RECORD(MoneyRow, "src/commands/expenses", id, businessDate, categoryId, category, amountPaisa, paymentTypeId,
          paymentType, reference, description, staffId, staff, recurring, fromRecurring, createdBy)

struct MoneyInput {
  // Absent, null or empty: today's business date.
  wire::MayBeAbsent<std::string> businessDate;
  Counted<counts::Id> categoryId = 0;
  Amount<"errors.paymentAmount"> amountPaisa;
  // Absent or null: the cash payment type.
  wire::MayBeAbsent<Counted<counts::Id>> paymentTypeId;
  std::string reference;
  std::string description;
  wire::MayBeAbsent<Counted<counts::Id>> staffId;
  Recurring recurring = Recurring::none;
  bool operator==(const MoneyInput&) const = default;
};
QX_RECORD(MoneyInput, "src/commands/expenses", businessDate, categoryId, amountPaisa, paymentTypeId, reference,
          description, staffId, recurring)

struct MoneyFilter {
  std::optional<std::string> dateFrom;
  std::optional<std::string> dateTo;
  std::optional<Counted<counts::Id>> categoryId;
  std::string q;
  std::optional<Counted<counts::Paging>> limit;
  std::optional<Counted<counts::Paging>> offset;
  bool operator==(const MoneyFilter&) const = default;
};
QX_RECORD(MoneyFilter, "src/commands/expenses", dateFrom, dateTo, categoryId, q, limit, offset)

struct MoneyPage {
  std::vector<MoneyRow> rows;
  // Every live entry that matches, whatever the page.
  std::int64_t total = 0;
  std::int64_t amountPaisa = 0;
  bool operator==(const MoneyPage&) const = default;
};
QX_RECORD(MoneyPage, "src/commands/expenses", rows, total, amountPaisa)

// ---- categories ----

// The categories of the book's kind, active first, each group by name
// without regard to ASCII case.
Result<std::vector<MoneyCategory>> load_money_categories(Connection& conn, MoneyKind kind);
// Whether another category of the kind has the name (ASCII case ignored).
Result<bool> category_name_taken(Connection& conn, MoneyKind kind, std::string_view name,
                                 std::optional<std::int64_t> except);
// Renames and switches a category of the kind; false when none has that id.
Result<bool> update_category(Connection& conn, MoneyKind kind, std::int64_t id, std::string_view name, bool active,
                             std::string_view at);
Status insert_category(Connection& conn, MoneyKind kind, std::string_view uuid, std::string_view name, bool active,
                       std::string_view at);
// Whether an active category of the book's kind has that id.
Result<bool> category_usable(Connection& conn, MoneyKind kind, std::int64_t id);

// ---- entries ----

// The live entry `id` of the book; none when missing or deleted.
Result<std::optional<MoneyRow>> load_money_row(Connection& conn, MoneyKind kind, std::int64_t id);

// The page of live entries matching the filter, newest first, with the count
// and sum of all that match. `date_from` and `date_to` are canonical dates;
// `like` a LIKE pattern (ESCAPE '\') or none.
struct MoneyQuery {
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
  std::optional<std::int64_t> category_id;
  std::optional<std::string> like;
  std::int64_t limit = 100;
  std::int64_t offset = 0;
};
Result<MoneyPage> list_money(Connection& conn, MoneyKind kind, const MoneyQuery& q);

struct MoneyWrite {
  std::string_view date;
  std::int64_t category_id = 0;
  std::int64_t amount_paisa = 0;
  std::int64_t payment_type_id = 0;
  std::string_view reference;
  std::string_view description;
  std::optional<std::int64_t> staff_id;  // expenses only
  Recurring recurring = Recurring::none;  // expenses only
  std::string_view at;
  std::int64_t user_id = 0;
};
// The new row's id.
Result<std::int64_t> insert_money(Connection& conn, MoneyKind kind, std::string_view uuid, const MoneyWrite& w);
// Replaces the values of the entry; a copy of a recurring expense keeps the
// interval "none" whatever is sent.
Status update_money(Connection& conn, MoneyKind kind, std::int64_t id, const MoneyWrite& w);
Status mark_money_deleted(Connection& conn, MoneyKind kind, std::int64_t id, std::string_view at, std::int64_t user_id,
                          std::string_view reason);

// Whether the payment type exists, is active and is not store credit.
Result<bool> payment_type_usable(Connection& conn, std::int64_t payment_type_id);

// Whether a staff row with that id exists (active or not).
Result<bool> staff_exists(Connection& conn, std::int64_t staff_id);

// ---- recurring expenses ----

struct RecurringTemplate {
  std::int64_t id = 0;
  std::string business_date;
  std::string interval;
};
// Every live recurring expense (no parent, an interval other than none).
Result<std::vector<RecurringTemplate>> recurring_templates(Connection& conn);
// The dates in from..to holding a copy of template `parent_id`, deleted or not.
Result<std::vector<std::string>> copy_dates(Connection& conn, std::int64_t parent_id, std::string_view from,
                                            std::string_view to);
// Every business date whose close stands (status closed).
Result<std::vector<std::string>> closed_dates(Connection& conn);
// Inserts the copy of template `parent_id` on `date` unless one exists; the
// number of rows inserted (1 or 0).
Result<std::int64_t> insert_recurring_copy(Connection& conn, std::int64_t parent_id, std::string_view uuid,
                                           std::string_view date, std::string_view at);

}  // namespace qalix::db::expenses
