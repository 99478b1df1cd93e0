// The sales history's count and page statements written plainly from its
// filter, without any of the history's speed objects: what the tests and the
// benchmarks hold the command's answer against.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/paging.h"
#include "core/phone.h"
#include "core/plate.h"
#include "core/search.h"
#include "core/text.h"
#include "db/repo/invoices.h"

namespace qalix::test {

// Builds the count and the page of a filtered bill list as two SQL statements that share one FROM
// and WHERE text, so both cover the same bills. The values are gathered in `args` while the text
// is written, and args[0] binds to ?1, args[1] to ?2 and so on. The limit and offset are written
// into the page as plain numbers, so both statements take exactly the same arguments.
struct PlainInvoiceList {
  std::string count;  // one value: the number of matching bills
  std::string page;   // the page's rows, first column the bill's id
  std::vector<std::variant<std::string, std::int64_t>> args;
};

inline PlainInvoiceList plain_invoice_list(const db::invoices::InvoiceFilter& f, bool show_deleted) {
  PlainInvoiceList out;
  // The number comes from the push itself, so a placeholder names its own value even where `+`
  // evaluates two calls in either order. The returned text may be used more than once, as `l` is
  // below.
  auto add = [&](std::variant<std::string, std::int64_t> v) {
    out.args.push_back(std::move(v));
    return "?" + std::to_string(out.args.size());
  };
  std::string where = "i.business_date BETWEEN " + add(f.dateFrom) + " AND " + add(f.dateTo);
  if (!show_deleted) where += " AND i.deleted_at IS NULL";
  if (f.customerId) where += " AND i.customer_id = " + add(*f.customerId);
  const std::string q(text::trim(f.q));
  if (!q.empty()) {
    const std::string l = add(make_like_pattern(q));
    const std::string p = add(plate::normalize_plate(q).key);
    const std::string digits = phone::keep_digits(q);
    // Added only when the phone clause will use it, so that no argument is left without a
    // placeholder. Three digits give no phone search; "1234" searches for "%1234%".
    const std::string d = digits.size() >= 4 ? add("%" + digits + "%") : std::string();
    where += " AND (i.invoice_no LIKE " + l +
             " ESCAPE '\\' OR i.customer_id IN (SELECT id FROM customers WHERE name LIKE " + l + " ESCAPE '\\'" +
             (d.empty() ? std::string() : " OR phone_key LIKE " + d) +
             ") OR i.vehicle_id IN (SELECT id FROM vehicles WHERE vehicle_key = " + p +
             ") OR (i.walkin_name <> '' AND i.walkin_name LIKE " + l + " ESCAPE '\\'))";
  }
  const std::string from =
      " FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id LEFT JOIN vehicles v ON v.id = i.vehicle_id"
      " LEFT JOIN users u ON u.id = i.created_by WHERE " + where;
  out.count = "SELECT COUNT(*)" + from;
  // No limit gives 200 rows, 0 gives 1 and 5000 gives 1000.
  const std::int64_t limit = f.limit ? std::clamp<std::int64_t>(*f.limit, 1, 1000) : 200;
  const std::int64_t offset = f.offset && *f.offset > 0 ? f.offset->value() : 0;
  out.page =
      "SELECT i.id, i.invoice_no, i.business_date, i.created_at, COALESCE(c.name, NULLIF(i.walkin_name, '')),"
      " COALESCE(c.phone, NULLIF(i.walkin_phone, '')), v.reg_no,"
      " (SELECT COUNT(*) FROM invoice_items it WHERE it.invoice_id = i.id), i.total_paisa, i.paid_paisa,"
      " i.credit_paisa,"
      " COALESCE((SELECT SUM(total_paisa) FROM returns r WHERE r.invoice_id = i.id AND r.deleted_at IS NULL), 0),"
      " u.name, i.deleted_at IS NOT NULL" +
      from + " ORDER BY i.seq DESC LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
  return out;
}

}  // namespace qalix::test
