// The money books' statements.
#include "db/repo/expenses.h"

#include "db/repo/query_params.h"

namespace qalix::db::expenses {

// A value without a text is written as "none", so it never becomes a repeating expense.
std::string_view recurring_text(Recurring r) { return wire::enum_to_text(r).value_or("none"); }

// An unknown text does not fail the read: read_money_row still returns the entry, shown as not
// repeating.
Recurring parse_recurring(std::string_view text) {
  return wire::enum_from_text<Recurring>(text).value_or(Recurring::none);
}

// Both books keep their categories in the one table expense_categories, and this text is what
// separates them. The revenue book maps to "income", while its table is called revenues, so the
// two texts are not interchangeable.
std::string_view category_kind(MoneyKind k) { return k == MoneyKind::expense ? "expense" : "income"; }
std::string_view book_entity(MoneyKind k) { return k == MoneyKind::expense ? "expenses" : "revenues"; }

namespace {

// The money select of a book; a caller appends its WHERE clause. Aliases: m
// the entry, ec its category, t its payment type, u its creator and, for
// expenses, s its staff member.
const std::string& money_select(MoneyKind k) {
  // The column order is a contract with read_money_row, which reads by position 0 to 13; a column
  // added or moved here must change there and in the revenue text too. The LEFT JOINs keep entries
  // that have no creator or staff member, whereas the inner joins drop an entry whose category or
  // payment type row is gone.
  static const std::string expense =
      "SELECT m.id, m.business_date, m.category_id, ec.name, m.amount_paisa, m.payment_type_id, t.name, m.reference,\n"
      " m.description, m.staff_id, s.name, m.recurring_interval, m.parent_id IS NOT NULL, u.name\n"
      "FROM expenses m JOIN expense_categories ec ON ec.id = m.category_id JOIN payment_types t ON t.id = "
      "m.payment_type_id\n"
      "LEFT JOIN users u ON u.id = m.created_by LEFT JOIN staff s ON s.id = m.staff_id";
  // NULL, NULL, 'none' and 0 stand in for staff id, staff name, interval and copy flag at
  // positions 9 to 12, so one reader serves both books and the creator stays at 13.
  static const std::string revenue =
      "SELECT m.id, m.business_date, m.category_id, ec.name, m.amount_paisa, m.payment_type_id, t.name, m.reference,\n"
      " m.description, NULL, NULL, 'none', 0, u.name\n"
      "FROM revenues m JOIN expense_categories ec ON ec.id = m.category_id JOIN payment_types t ON t.id = "
      "m.payment_type_id\n"
      "LEFT JOIN users u ON u.id = m.created_by";
  return k == MoneyKind::expense ? expense : revenue;
}

// Reads the row the statement currently stands on, so the caller must have had a true step()
// first. The first failing column ends the read with its error.
Result<MoneyRow> read_money_row(const Stmt& st) {
  MoneyRow r;
  r.id = QX_TRY(st.int_at(0));
  r.businessDate = QX_TRY(st.text_at(1));
  r.categoryId = QX_TRY(st.int_at(2));
  r.category = QX_TRY(st.text_at(3));
  r.amountPaisa = QX_TRY(st.int_at(4));
  r.paymentTypeId = QX_TRY(st.int_at(5));
  r.paymentType = QX_TRY(st.text_at(6));
  r.reference = QX_TRY(st.text_at(7));
  r.description = QX_TRY(st.text_at(8));
  r.staffId = QX_TRY(st.opt_int_at(9));
  r.staff = QX_TRY(st.opt_text_at(10));
  r.recurring = parse_recurring(QX_TRY(st.text_at(11)));
  r.fromRecurring = QX_TRY(st.flag_at(12));
  r.createdBy = QX_TRY(st.opt_text_at(13));
  return r;
}

}  // namespace

Result<std::vector<MoneyCategory>> load_money_categories(Connection& conn, MoneyKind kind) {
  // The id settles the order of names that differ only in case, so the list comes out the same
  // each time.
  auto st = QX_TRY(conn.prepare(
      "SELECT id, kind, name, is_active FROM expense_categories WHERE kind = ?1\n"
      "ORDER BY is_active DESC, name COLLATE NOCASE, id"));
  st.bind(1, category_kind(kind));
  std::vector<MoneyCategory> out;
  while (QX_TRY(st.step()))
    out.push_back(MoneyCategory{QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.text_at(2)),
                                QX_TRY(st.flag_at(3))});
  return out;
}

Result<bool> category_name_taken(Connection& conn, MoneyKind kind, std::string_view name,
                                 std::optional<std::int64_t> except) {
  // When no id is to be left out, COALESCE turns the NULL into 0 and the test becomes id <> 0.
  // Without it the test would be id <> NULL, which is never true in SQL, and every name would look
  // free.
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM expense_categories WHERE kind = ?1 AND name = ?2 COLLATE NOCASE\n"
      " AND id <> COALESCE(?3, 0))",
      category_kind(kind), name, except));
  return v.value_or(0) != 0;
}

Result<bool> update_category(Connection& conn, MoneyKind kind, std::int64_t id, std::string_view name, bool active,
                             std::string_view at) {
  // The kind is part of the WHERE, so an id belonging to the other book's category changes nothing
  // and gives false.
  QX_CHECK(conn.execute(
      "UPDATE expense_categories SET name = ?2, is_active = ?3, updated_at = ?4 WHERE id = ?1 AND kind = ?5", id, name,
      active, at, category_kind(kind)));
  // SQLite counts the rows the WHERE matched, even if the new values equal the old ones, so saving
  // a category unchanged still gives true.
  return conn.changes() > 0;
}

Status insert_category(Connection& conn, MoneyKind kind, std::string_view uuid, std::string_view name, bool active,
                       std::string_view at) {
  return conn.execute(
      "INSERT INTO expense_categories (uuid, kind, name, is_active, created_at, updated_at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?5)",
      uuid, category_kind(kind), name, active, at);
}

Result<bool> category_usable(Connection& conn, MoneyKind kind, std::int64_t id) {
  // Testing the kind as well keeps an income category from being accepted for an expense, and the
  // reverse.
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM expense_categories WHERE id = ?1 AND kind = ?2 AND is_active = 1)", id,
      category_kind(kind)));
  return v.value_or(0) != 0;
}

Result<std::optional<MoneyRow>> load_money_row(Connection& conn, MoneyKind kind, std::int64_t id) {
  // Both texts are put together on the first call and reused afterwards.
  static const std::string expense = money_select(MoneyKind::expense) + "\nWHERE m.id = ?1 AND m.deleted_at IS NULL";
  static const std::string revenue = money_select(MoneyKind::revenue) + "\nWHERE m.id = ?1 AND m.deleted_at IS NULL";
  auto st = QX_TRY(conn.prepare(kind == MoneyKind::expense ? expense : revenue));
  st.bind(1, id);
  // A missing entry is a successful result holding an empty optional; only a failing statement
  // gives an error.
  if (!QX_TRY(st.step())) return std::optional<MoneyRow>{};
  return std::optional<MoneyRow>{QX_TRY(read_money_row(st))};
}

Result<MoneyPage> list_money(Connection& conn, MoneyKind kind, const MoneyQuery& q) {
  // Collects the values in the order their placeholders are added to the text. Both statements
  // below share this list and the same WHERE, so the totals and the page cannot disagree about the
  // filter.
  QueryParams params;
  std::string where = "m.deleted_at IS NULL";
  if (q.date_from) where += " AND m.business_date >= " + params.add(*q.date_from);
  if (q.date_to) where += " AND m.business_date <= " + params.add(*q.date_to);
  if (q.category_id) where += " AND m.category_id = " + params.add(*q.category_id);
  if (q.like) {
    // Added once and named three times, so the pattern is bound a single time for all three
    // columns.
    const std::string p = params.add(*q.like);
    where += " AND (m.description LIKE " + p + " ESCAPE '\\' OR m.reference LIKE " + p +
             " ESCAPE '\\' OR ec.name LIKE " + p + " ESCAPE '\\')";
  }
  const std::string& select = money_select(kind);
  // Reuses the select's joins for the count, which needs them because the filter may name ec.name.
  // The cut is made at the first "FROM ", so the column list must not contain that text.
  const std::string from = select.substr(select.find("FROM "));
  MoneyPage page;
  {
    // Runs before limit and offset join the parameters: this text has no placeholders for them,
    // and the totals must cover all matches. SUM over no rows is NULL, which COALESCE turns into
    // 0.
    auto st = QX_TRY(conn.prepare("SELECT COUNT(*), COALESCE(SUM(m.amount_paisa), 0) " + from + "\nWHERE " + where));
    params.bind(st);
    if (QX_TRY(st.step())) {
      page.total = QX_TRY(st.int_at(0));
      page.amountPaisa = QX_TRY(st.int_at(1));
    }
  }
  const std::string lim = params.add(q.limit);
  const std::string off = params.add(q.offset);
  // Many entries can share a business date; the id as second key gives them a fixed order, so that
  // neighbouring pages neither repeat nor skip one.
  auto st = QX_TRY(conn.prepare(select + "\nWHERE " + where + "\nORDER BY m.business_date DESC, m.id DESC LIMIT " +
                                lim + " OFFSET " + off));
  // This is a new statement, so the filter values are bound again, now together with limit and
  // offset.
  params.bind(st);
  while (QX_TRY(st.step())) page.rows.push_back(QX_TRY(read_money_row(st)));
  return page;
}

Result<std::int64_t> insert_money(Connection& conn, MoneyKind kind, std::string_view uuid, const MoneyWrite& w) {
  // The revenues statement has no staff or interval column, so for that book staff_id and
  // recurring in the write are ignored.
  if (kind == MoneyKind::expense) {
    QX_CHECK(conn.execute(
        "INSERT INTO expenses (uuid, business_date, category_id, amount_paisa, payment_type_id, reference, description,\n"
        " staff_id, recurring_interval, created_at, updated_at, created_by, updated_by)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10, ?11, ?11)",
        uuid, w.date, w.category_id, w.amount_paisa, w.payment_type_id, w.reference, w.description, w.staff_id,
        recurring_text(w.recurring), w.at, w.user_id));
  } else {
    QX_CHECK(conn.execute(
        "INSERT INTO revenues (uuid, business_date, category_id, amount_paisa, payment_type_id, reference, description,\n"
        " created_at, updated_at, created_by, updated_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8, ?9, ?9)",
        uuid, w.date, w.category_id, w.amount_paisa, w.payment_type_id, w.reference, w.description, w.at, w.user_id));
  }
  return conn.last_insert_rowid();
}

Status update_money(Connection& conn, MoneyKind kind, std::int64_t id, const MoneyWrite& w) {
  // The CASE looks at the stored parent_id. A copy that took an interval would claim to repeat,
  // although recurring_templates skips rows with a parent. The WHERE tests the id alone and no row
  // count is returned, so a caller that must know whether a live entry exists has to ask
  // load_money_row first.
  if (kind == MoneyKind::expense)
    return conn.execute(
        "UPDATE expenses SET business_date = ?2, category_id = ?3, amount_paisa = ?4, payment_type_id = ?5,\n"
        " reference = ?6, description = ?7, staff_id = ?8,\n"
        " recurring_interval = CASE WHEN parent_id IS NULL THEN ?9 ELSE 'none' END, updated_at = ?10, updated_by = ?11\n"
        "WHERE id = ?1",
        id, w.date, w.category_id, w.amount_paisa, w.payment_type_id, w.reference, w.description, w.staff_id,
        recurring_text(w.recurring), w.at, w.user_id);
  return conn.execute(
      "UPDATE revenues SET business_date = ?2, category_id = ?3, amount_paisa = ?4, payment_type_id = ?5,\n"
      " reference = ?6, description = ?7, updated_at = ?8, updated_by = ?9 WHERE id = ?1",
      id, w.date, w.category_id, w.amount_paisa, w.payment_type_id, w.reference, w.description, w.at, w.user_id);
}

Status mark_money_deleted(Connection& conn, MoneyKind kind, std::int64_t id, std::string_view at, std::int64_t user_id,
                          std::string_view reason) {
  // The row stays in the table and only gets its deletion stamps; the reads that test deleted_at
  // then pass over it. A deleted copy therefore still holds its date in copy_dates.
  static const std::string expense =
      "UPDATE expenses SET deleted_at = ?2, deleted_by = ?3, delete_reason = ?4, updated_at = ?2 WHERE id = ?1";
  static const std::string revenue =
      "UPDATE revenues SET deleted_at = ?2, deleted_by = ?3, delete_reason = ?4, updated_at = ?2 WHERE id = ?1";
  return conn.execute(kind == MoneyKind::expense ? expense : revenue, id, at, user_id, reason);
}

Result<bool> staff_exists(Connection& conn, std::int64_t staff_id) {
  auto v = QX_TRY(conn.query_int("SELECT EXISTS(SELECT 1 FROM staff WHERE id = ?1)", staff_id));
  return v.value_or(0) != 0;
}

Result<std::vector<RecurringTemplate>> recurring_templates(Connection& conn) {
  // Deleting a template takes it out of this list but leaves the copies already made. The interval
  // is handed on as stored, without parse_recurring, so the caller may meet a text outside the
  // enum.
  auto st = QX_TRY(conn.prepare(
      "SELECT id, business_date, recurring_interval FROM expenses\n"
      "WHERE parent_id IS NULL AND recurring_interval <> 'none' AND deleted_at IS NULL"));
  std::vector<RecurringTemplate> out;
  while (QX_TRY(st.step()))
    out.push_back(RecurringTemplate{QX_TRY(st.int_at(0)), QX_TRY(st.text_at(1)), QX_TRY(st.text_at(2))});
  return out;
}

Result<bool> payment_type_usable(Connection& conn, std::int64_t payment_type_id) {
  auto v = QX_TRY(conn.query_int(
      "SELECT EXISTS(SELECT 1 FROM payment_types WHERE id = ?1 AND is_active = 1 AND code <> 'store_credit')",
      payment_type_id));
  return v.value_or(0) != 0;
}

Result<std::vector<std::string>> copy_dates(Connection& conn, std::int64_t parent_id, std::string_view from,
                                            std::string_view to) {
  // BETWEEN includes both ends and compares text, so the dates must be in a form whose text order
  // is their date order. If from is later than to, the result is empty.
  auto st = QX_TRY(conn.prepare(
      "SELECT business_date FROM expenses WHERE parent_id = ?1 AND business_date BETWEEN ?2 AND ?3"));
  st.bind(1, parent_id).bind(2, from).bind(3, to);
  std::vector<std::string> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(st.text_at(0)));
  return out;
}

Result<std::vector<std::string>> closed_dates(Connection& conn) {
  // The dates come in no set order.
  auto st = QX_TRY(conn.prepare("SELECT business_date FROM day_closes WHERE status = 'closed'"));
  std::vector<std::string> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(st.text_at(0)));
  return out;
}

Result<std::int64_t> insert_recurring_copy(Connection& conn, std::int64_t parent_id, std::string_view uuid,
                                           std::string_view date, std::string_view at) {
  // Everything but the uuid, date and stamps is taken from the template, its creator included.
  // Interval 'none' and the template's id as parent keep the copy out of recurring_templates, so
  // copies never breed copies. The statement does not look for an earlier copy itself: OR IGNORE
  // turns a clash with a uniqueness constraint into no insert instead of an error.
  QX_CHECK(conn.execute(
      "INSERT OR IGNORE INTO expenses (uuid, business_date, category_id, amount_paisa, payment_type_id, reference,\n"
      " description, staff_id, recurring_interval, parent_id, created_at, updated_at, created_by)\n"
      "SELECT ?1, ?2, category_id, amount_paisa, payment_type_id, reference, description, staff_id, 'none', id,\n"
      " ?3, ?3, created_by FROM expenses WHERE id = ?4",
      uuid, date, at, parent_id));
  // Also 0 when no expense has the id parent_id, since the SELECT then yields nothing to insert.
  return conn.changes();
}

}  // namespace qalix::db::expenses
