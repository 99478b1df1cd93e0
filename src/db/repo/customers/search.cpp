// The customer search and the look-up of customers sharing a phone key.
//
// The statement text is assembled from fixed fragments; every value the user
// typed is bound as a parameter (?1, ?2, … in the order the fragments add
// them) and only LIMIT and OFFSET, which are integers, are written into the
// text.
#include <algorithm>
#include <array>
#include <variant>

#include "core/paging.h"
#include "core/search.h"
#include "core/text.h"
#include "core/phone.h"
#include "core/plate.h"
#include "db/repo/customers/customers.h"
#include "db/repo/query_params.h"
#include "db/repo/settings.h"

namespace qalix::db::customers {
namespace {

using Params = db::QueryParams;

// The customer list row: its columns, the sales person's name and the first
// three live plates. Callers append their own joins and conditions.
#define QX_CUSTOMER_ROW_QUERY                                                                                 \
    "SELECT c.id, c.kind, c.name, c.company_name, c.phone, c.area, c.city, c.balance_paisa,\n"                \
    "c.last_visit_date, c.is_active, s.name AS sales_person,\n"                                                \
    "(SELECT group_concat(reg_no, '|') FROM (SELECT v.reg_no FROM vehicles v WHERE v.customer_id = c.id\n"     \
    "AND v.deleted_at IS NULL ORDER BY v.id LIMIT 3)) AS vehicles\n"                                           \
    "FROM customers c LEFT JOIN staff s ON s.id = c.sales_person_id"
// The rows of a search page, in page order, each with the count of all hits.
constexpr std::string_view kPageRows =
    "SELECT c.id, c.kind, c.name, c.company_name, c.phone, c.area, c.city, c.balance_paisa,\n"
    "c.last_visit_date, c.is_active, s.name AS sales_person,\n"
    "(SELECT group_concat(reg_no, '|') FROM (SELECT v.reg_no FROM vehicles v WHERE v.customer_id = c.id\n"
    "AND v.deleted_at IS NULL ORDER BY v.id LIMIT 3)) AS vehicles, page.total\n"
    "FROM page JOIN customers c ON c.id = page.pid LEFT JOIN staff s ON s.id = c.sales_person_id\n"
    "ORDER BY page.r, c.name COLLATE NOCASE, c.id";
constexpr std::string_view kPhoneLookup =
    QX_CUSTOMER_ROW_QUERY " WHERE c.deleted_at IS NULL AND c.phone_key = ?1 AND c.id <> COALESCE(?2, 0) ORDER BY c.id";
#undef QX_CUSTOMER_ROW_QUERY

Result<CustomerRow> read_row(const Stmt& st) {
  CustomerRow r;
  r.id = QX_TRY(st.int_at(0));
  r.kind = parse_customer_kind(QX_TRY(st.text_at(1)));
  r.name = QX_TRY(st.text_at(2));
  r.companyName = QX_TRY(st.text_at(3));
  r.phone = QX_TRY(st.text_at(4));
  r.area = QX_TRY(st.text_at(5));
  r.city = QX_TRY(st.text_at(6));
  r.balancePaisa = QX_TRY(st.int_at(7));
  r.lastVisitDate = QX_TRY(st.opt_text_at(8));
  r.isActive = QX_TRY(st.flag_at(9));
  r.salesPerson = QX_TRY(st.opt_text_at(10));
  if (auto plates = QX_TRY(st.opt_text_at(11))) {
    std::size_t start = 0;
    while (true) {
      const auto bar = plates->find('|', start);
      r.vehicles.push_back(plates->substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  }
  return r;
}

Result<std::vector<CustomerRow>> collect_rows(Stmt& st) {
  std::vector<CustomerRow> out;
  while (QX_TRY(st.step())) out.push_back(QX_TRY(read_row(st)));
  return out;
}

// Characters of the text that are not white space.
std::size_t visible_chars(std::string_view t) {
  std::size_t n = 0;
  for (auto w : text::split_words(t)) n += text::char_count(w);
  return n;
}

}  // namespace

Result<wire::Page<CustomerRow>> find_customers(Connection& conn, const CustomerFilter& filter, bool plates_on) {
  Params params;
  const auto typed = cap_search_text(filter.q);
  if (!typed) return wire::Page<CustomerRow>{};
  const std::string t(*typed);

  // Hit sources, best rank first: phone, plate, name.
  std::vector<std::string> parts;
  bool phone_part = false;
  if (!t.empty()) {
    const std::string d = phone::keep_digits(t);
    if (d.size() >= 4 && 2 * d.size() >= visible_chars(t)) {
      phone_part = true;
      const bool pk = QX_TRY(settings::is_pk_shop(conn));
      const std::string key = params.add(phone::normalize_phone(t, pk).key);
      // "Contains the typed digits" (LIKE '%digits%' on the phone key or the
      // second phone): the trigram index over both phones finds exactly those
      // customers, since digits have no letter case and no wildcards and
      // there are at least four of them.
      const std::string digits = params.add(*build_fts_phrase(d));
      parts.push_back("SELECT id, 0 AS rank FROM customers WHERE phone_key = " + key +
                      "\nUNION ALL SELECT rowid, 1 FROM customers_phone_fts WHERE customers_phone_fts MATCH " + digits);
    }
    if (plates_on) {
      const std::string p = plate::normalize_plate(t).key;
      if (p.size() >= 2) {
        // Keys hold only A-Z and 0-9, so "begins with p" is also the key
        // range [p, p + "["): the range lets the key index serve the prefix
        // test, the LIKE keeps its exact meaning.
        const std::string exact = params.add(p);
        const std::string prefix = params.add(p + "%");
        const std::string upper = params.add(p + "[");
        parts.push_back("SELECT customer_id, 0 FROM vehicles WHERE deleted_at IS NULL AND vehicle_key = " + exact +
                        "\nUNION ALL SELECT customer_id, 1 FROM vehicles WHERE deleted_at IS NULL AND vehicle_key >= " +
                        exact + " AND vehicle_key < " + upper + " AND vehicle_key LIKE " + prefix);
      }
    }
    if (auto m = build_fts_match(t)) {
      std::string s = "SELECT f.rowid, 2 FROM customers_fts f JOIN customers n ON n.id = f.rowid "
                      "WHERE customers_fts MATCH " +
                      params.add(*m);
      for (auto& pat : build_short_term_patterns(t)) {
        const std::string w = params.add(pat);
        s += " AND (n.name LIKE " + w + " ESCAPE '\\' OR n.company_name LIKE " + w + " ESCAPE '\\')";
      }
      parts.push_back(std::move(s));
    } else if (!phone_part) {
      const std::string p = params.add(strip_like_wildcards(t) + "%");
      parts.push_back("SELECT id, 2 FROM customers WHERE name LIKE " + p + " OR company_name LIKE " + p);
    }
  }

  std::vector<std::string> conds{"c.deleted_at IS NULL"};
  if (!filter.includeInactive) conds.push_back("c.is_active = 1");
  if (filter.kind) conds.push_back("c.kind = " + params.add(std::string(customer_kind_text(*filter.kind))));
  if (filter.salesPersonId) conds.push_back("c.sales_person_id = " + params.add(*filter.salesPersonId));
  if (filter.outstanding) conds.push_back("c.balance_paisa > 0");
  if (filter.dormantDays && filter.today) {
    const std::string today = params.add(*filter.today);
    const std::string days = params.add(*filter.dormantDays);
    conds.push_back("COALESCE(c.last_visit_date, substr(c.created_at, 1, 10)) <= date(" + today + ", '-' || " + days +
                    " || ' days')");
  }
  std::string where;
  for (std::size_t i = 0; i < conds.size(); ++i) where += (i ? " AND " : "") + conds[i];

  std::string with, join, order = "c.name COLLATE NOCASE, c.id";
  if (!parts.empty()) {
    with = "WITH hits(id, rank) AS (";
    for (std::size_t i = 0; i < parts.size(); ++i) with += (i ? " UNION ALL " : "") + parts[i];
    with += ") ";
    join = " JOIN (SELECT id AS hit_id, MIN(rank) AS hit_rank FROM hits GROUP BY id) h ON h.hit_id = c.id";
    order = "h.hit_rank, c.name COLLATE NOCASE, c.id";
  }

  const std::int64_t limit = page_limit(filter.limit);
  const std::int64_t offset = page_offset(filter.offset);

  // One pass chooses the page and counts every match (a window count, taken
  // before LIMIT), so the hits are gathered once per search; only the page's
  // rows then get the sales person and the plates. Rows of equal rank and
  // name keep to id order, so pages never overlap.
  std::string ctes = with.empty() ? std::string("WITH ") : with.substr(0, with.size() - 1) + ", ";
  ctes += "page(pid, r, total) AS (SELECT c.id, " + std::string(parts.empty() ? "0" : "h.hit_rank") +
          ", COUNT(*) OVER () FROM customers c" + join + " WHERE " + where + " ORDER BY " + order + " LIMIT " +
          std::to_string(limit) + " OFFSET " + std::to_string(offset) + ") ";
  wire::Page<CustomerRow> page;
  bool counted = false;
  {
    auto st = QX_TRY(conn.prepare(ctes + std::string(kPageRows)));
    params.bind(st);
    while (QX_TRY(st.step())) {
      page.rows.push_back(QX_TRY(read_row(st)));
      page.total = QX_TRY(st.int_at(12));
      counted = true;
    }
  }
  if (!counted) {
    // An empty page (no match, or an offset past the end) carries no count.
    auto st = QX_TRY(conn.prepare(with + "SELECT COUNT(*) FROM customers c" + join + " WHERE " + where));
    params.bind(st);
    if (!QX_TRY(st.step())) return AppError::database("no count row");
    page.total = QX_TRY(st.int_at(0));
  }
  return page;
}

Result<std::vector<CustomerRow>> customers_with_phone_key(Connection& conn, std::string_view key,
                                                          std::optional<std::int64_t> except) {
  auto st = QX_TRY(conn.prepare(kPhoneLookup));
  st.bind(1, key).bind(2, except);
  return collect_rows(st);
}

Result<std::optional<std::int64_t>> first_customer_with_phone_key(Connection& conn, std::string_view key) {
  return conn.query_int(
      "SELECT id FROM customers WHERE phone_key = ?1 AND deleted_at IS NULL ORDER BY id LIMIT 1", key);
}

}  // namespace qalix::db::customers
