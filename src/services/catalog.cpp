/*
 * Saves and deletes product categories and brands, and tells beforehand whether a deletion would
 * be refused. Each write checks its rules first, changes the row, appends an audit entry and
 * answers with the whole fresh list. The deletions and their previews go through the same refusal
 * helpers, so a preview gives the same reason as the deletion would. No transaction is opened
 * here, so a row and its audit entry stay together only if the caller provides one.
 */
#include "services/catalog.h"

#include "core/validate.h"
#include "services/audit.h"
#include "services/guards.h"

namespace qalix::services::catalog {

using namespace qalix::db::categories;
using audit::AuditEntry;

namespace {

// A category that still holds products or sub-categories stays.
Result<guards::Refusal> category_refusal(db::Connection& conn, std::int64_t id, const Category& category) {
  // The product count is already loaded, so the query for sub-categories runs only when that count
  // is zero.
  if (category.products > 0 || QX_TRY(has_sub_categories(conn, id))) return guards::Refusal{"errors.categoryNotEmpty"};
  // An empty Refusal means the deletion may go ahead.
  return guards::Refusal{};
}

// The live brand `id` as the brand list shows it; NotFound without one.
Result<Brand> load_brand(db::Connection& conn, std::int64_t id) {
  // Picks the brand out of the full list, so it carries the same product count that brand_refusal
  // tests.
  for (auto& b : QX_TRY(load_brands(conn)))
    if (b.id == id) return std::move(b);
  return AppError(ErrorKind::NotFound);
}

// A brand that products still carry stays.
guards::Refusal brand_refusal(const Brand& brand) {
  if (brand.products > 0) return guards::Refusal{"errors.brandNotEmpty"};
  return guards::Refusal{};
}

}  // namespace

// Categories go two levels deep at most, and the parent checks keep it so. With B under A, nothing
// can be put under B, and A itself cannot be put under another category.
Result<std::vector<Category>> save_category(db::Connection& conn, const UserPublic& user,
                                            std::optional<std::int64_t> id, const CategoryInput& in,
                                            std::string_view at) {
  if (in.parentId) {
    auto parent = load_category(conn, *in.parentId);
    if (!parent.ok() || parent->parentId) return AppError::validation("errors.categoryParent");
    if (id) {
      // Needed on its own: a top-level category without sub-categories would pass the other two
      // checks as its own parent.
      if (*in.parentId == *id) return AppError::validation("errors.categoryParent");
      // Moving a category that has sub-categories under a parent would push those down to a third
      // level.
      if (QX_TRY(has_sub_categories(conn, *id))) return AppError::validation("errors.categoryParent");
    }
  }
  if (QX_TRY(is_category_name_taken(conn, in.name, in.parentId, id))) return AppError::validation("errors.categoryTaken");

  if (!id) {
    auto new_id = QX_TRY(insert_category(conn, in, at, user.id));
    // Read back after the insert, so the audit entry holds the category as stored rather than as
    // typed.
    auto after = QX_TRY(load_category(conn, new_id));
    QX_CHECK(audit::append_audit_entry(
        conn, at, user.id,
        AuditEntry{"create", "category", new_id, std::nullopt, category_json_value(after), std::nullopt}));
  } else {
    // Must be read before the update to give the audit its earlier state; an id that cannot be
    // loaded also stops here, with nothing written.
    auto before = QX_TRY(load_category(conn, *id));
    QX_CHECK(update_category(conn, *id, in, at, user.id));
    auto after = QX_TRY(load_category(conn, *id));
    QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                       AuditEntry{"update", "category", *id, category_json_value(before),
                                                  category_json_value(after), std::nullopt}));
  }
  return load_categories(conn);
}

Result<std::vector<Category>> delete_category(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                              std::string_view reason, std::string_view at) {
  // Serves both the refusal check and the audit entry, so it has to be loaded before the row is
  // deleted.
  auto before = QX_TRY(load_category(conn, id));
  QX_CHECK(guards::refuse(QX_TRY(category_refusal(conn, id, before))));
  QX_CHECK(guards::soft_delete_row(conn, db::records::SoftDeleteTable::categories, id, at, user.id,
                                   reason));
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id,
      AuditEntry{"delete", "category", id, category_json_value(before), std::nullopt, std::string(reason)}));
  return load_categories(conn);
}

Result<std::vector<Brand>> save_brand(db::Connection& conn, const UserPublic& user, std::optional<std::int64_t> id,
                                      const std::string& name, bool is_active, std::string_view at) {
  auto found = QX_TRY(find_brand_by_name(conn, name));
  // A brand may keep its own name: saving brand 7 passes when the name is found on 7 and is
  // refused when it is found on 9. A new brand is refused on any match.
  if (found && (!id || *found != *id)) return AppError::validation("errors.brandTaken");

  std::int64_t entity_id;
  const char* action;
  if (id) {
    // An id that names no live brand would otherwise "succeed" with nothing
    // saved and an audit entry for a change that never happened.
    if (QX_TRY(update_brand(conn, *id, name, is_active, at)) == 0) return AppError(ErrorKind::NotFound);
    entity_id = *id;
    action = "update";
  } else {
    entity_id = QX_TRY(insert_brand(conn, name, at));
    action = "create";
  }
  // Built from the input, and no earlier state is recorded, unlike the category entries.
  wire::json after = {{"name", name}, {"isActive", is_active}};
  QX_CHECK(audit::append_audit_entry(conn, at, user.id,
                                     AuditEntry{action, "brand", entity_id, std::nullopt, after, std::nullopt}));
  return load_brands(conn);
}

Result<std::vector<Brand>> delete_brand(db::Connection& conn, const UserPublic& user, std::int64_t id,
                                        std::string_view reason, std::string_view at) {
  // An id without a live brand ends here as NotFound, before the refusal check.
  const Brand before = QX_TRY(load_brand(conn, id));
  QX_CHECK(guards::refuse(brand_refusal(before)));
  QX_CHECK(guards::soft_delete_row(conn, db::records::SoftDeleteTable::brands, id, at, user.id, reason));
  QX_CHECK(audit::append_audit_entry(
      conn, at, user.id, AuditEntry{"delete", "brand", id, wire::to_json(before), std::nullopt, std::string(reason)}));
  return load_brands(conn);
}

// Writes nothing. A category that cannot be loaded is an error, while one that is still in use
// comes back as a filled Refusal.
Result<guards::Refusal> category_deletion_refusal(db::Connection& conn, std::int64_t id) {
  return category_refusal(conn, id, QX_TRY(load_category(conn, id)));
}

Result<guards::Refusal> brand_deletion_refusal(db::Connection& conn, std::int64_t id) {
  return brand_refusal(QX_TRY(load_brand(conn, id)));
}

}  // namespace qalix::services::catalog
