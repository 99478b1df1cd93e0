#include "services/warranty.h"

#include <string>

#include "db/repo/warranties.h"
#include "services/audit.h"
#include "services/calendar.h"
#include "services/time.h"

namespace qalix::services::warranty {

using qalix::services::time::format_date;
using qalix::services::time::parse_date;

Status create_line_warranties(db::Connection& conn, std::int64_t invoice_item_id, std::int64_t product_id,
                              std::int64_t qty_milli, bool is_product_line, std::optional<std::int64_t> customer_id,
                              std::string_view business_date, std::string_view at) {
  if (!is_product_line || qty_milli <= 0) return {};
  const auto months = QX_TRY(db::warranties::product_warranty_months(conn, product_id));
  if (months < 1) return {};
  std::string ends(business_date);
  if (auto start = parse_date(business_date))
    if (auto end = calendar::add_months(*start, months)) ends = format_date(*end);
  // A unit (or line) that already has its warranty, one a correction kept, keeps it.
  const auto serials = QX_TRY(db::warranties::line_serial_ids(conn, invoice_item_id));
  if (serials.empty()) {
    if (QX_TRY(db::warranties::line_has_warranty(conn, invoice_item_id, std::nullopt))) return {};
    return db::warranties::insert_warranty(conn, std::nullopt, invoice_item_id, customer_id, business_date, ends, at);
  }
  for (auto s : serials)
    if (!QX_TRY(db::warranties::line_has_warranty(conn, invoice_item_id, s)))
      QX_CHECK(db::warranties::insert_warranty(conn, s, invoice_item_id, customer_id, business_date, ends, at));
  return {};
}

Status set_warranty_status(db::Connection& conn, const UserPublic& user, std::int64_t id, std::string_view status,
                           std::string_view note, std::string_view at) {
  // A warranty is open (active or claimed) only while its goods are with the
  // customer: reopened after they came back, a unit sold again would carry two.
  if (status != "void" && QX_TRY(db::warranties::warranty_goods_are_back(conn, id)))
    return AppError::validation("errors.warrantyUnitBack");
  if (!QX_TRY(db::warranties::set_warranty_status(conn, id, status, note, at))) return AppError(ErrorKind::NotFound);
  return audit::append_audit_entry(conn, at, user.id,
                                   audit::AuditEntry{"warranty", "warranty", id, std::nullopt,
                                                     wire::json{{"status", std::string(status)}}, std::nullopt});
}

}  // namespace qalix::services::warranty
