#include "commands/products.h"

#include "commands/write_tx.h"
#include "core/guards.h"
#include "core/validate.h"
#include "services/audit.h"
#include "services/clock_guard.h"
#include "services/modules.h"
#include "services/product_validation.h"

namespace qalix::commands::products {

using namespace qalix::products;
using services::AuditEntry;
using services::Module;

namespace {

// The ids a product names must exist: the foreign keys would otherwise
// refuse them deep in the write as an internal error.
Status check_references(db::Connection& conn, const ProductData& d) {
  if (d.brandId && !QX_TRY(catalog::brand_exists(conn, *d.brandId))) return AppError(ErrorKind::NotFound);
  if (d.categoryId && !QX_TRY(catalog::category_exists(conn, *d.categoryId))) return AppError(ErrorKind::NotFound);
  if (d.unitId && !QX_TRY(catalog::unit_exists(conn, *d.unitId))) return AppError(ErrorKind::NotFound);
  if (d.preferredSupplierId && !QX_TRY(supplier_exists(conn, *d.preferredSupplierId)))
    return AppError(ErrorKind::NotFound);
  for (const auto& u : d.purchaseUnits)
    if (!QX_TRY(catalog::unit_exists(conn, u.unitId))) return AppError::validation("errors.purchaseUnit");
  for (const auto& s : d.packageSupplies)
    if (!QX_TRY(variant_exists(conn, s.variantId))) return AppError::validation("errors.packageSupplies");
  return {};
}

// The parent must be a live product other than the product itself, and the
// product must not already be an ancestor of it (A → B → A).
Status check_parent(db::Connection& conn, std::optional<std::int64_t> id, std::int64_t parent) {
  if (id && *id == parent) return AppError::validation("errors.parentProduct");
  if (!QX_TRY(product_exists(conn, parent))) return AppError::validation("errors.parentProduct");
  if (!id) return {};
  std::vector<std::int64_t> seen{parent};
  std::optional<std::int64_t> cur = parent;
  while (cur) {
    cur = QX_TRY(parent_product_of(conn, *cur));
    if (!cur) break;
    if (*cur == *id) return AppError::validation("errors.parentProduct");
    if (std::find(seen.begin(), seen.end(), *cur) != seen.end()) break;  // a loop elsewhere ends the walk
    seen.push_back(*cur);
  }
  return {};
}

}  // namespace

Result<bool> can_see_cost(AppState& state, TimePoint now) {
  auto user = QX_TRY(require_session(state, now));
  if (user.role == Role::admin) return true;
  auto db = state.db.lock();
  auto perms = QX_TRY(load_user_permissions(db.conn(), user.id));
  return perms.canAddInventory;
}

Result<wire::Page<ProductRow>> search_products(AppState& state, ProductFilter filter) {
  const bool see_cost = QX_TRY(can_see_cost(state, state.now()));
  auto db = state.db.lock();
  auto found = QX_TRY(search_product_rows(db.conn(), filter, see_cost));
  return wire::Page<ProductRow>{std::move(found.rows), found.total};
}

Result<ProductDetail> get_product(AppState& state, std::int64_t id) {
  const bool see_cost = QX_TRY(can_see_cost(state, state.now()));
  auto db = state.db.lock();
  auto detail = QX_TRY(load_product_detail(db.conn(), id));
  if (!see_cost) detail.data.costPaisa = 0;
  return detail;
}

Result<ProductLookups> product_lookups(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  auto& conn = db.conn();
  ProductLookups out;
  out.suppliers = QX_TRY(load_active_suppliers(conn));
  out.categories = QX_TRY(catalog::load_categories(conn));
  out.brands = QX_TRY(catalog::load_brands(conn));
  out.units = QX_TRY(catalog::load_active_units(conn));
  return out;
}

Result<ProductDetail> save_product(AppState& state, std::optional<std::int64_t> id, ProductInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  // The image is decoded before the lock is taken: up to 512 KiB of base64
  // must not hold up the counter.
  std::optional<Image> image;
  if (const std::string* url = input.image.data_url()) image = QX_TRY(decode_image_data_url(*url));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<ProductDetail> {
    const auto modules = QX_TRY(services::load_enabled_modules(conn));
    const ProductData data = QX_TRY(validate_product(input.data, modules));

    if (QX_TRY(is_product_code_taken(conn, data.code, id))) return AppError::validation("errors.codeTaken");
    if (QX_TRY(is_barcode_taken(conn, data.barcode, id))) return AppError::validation("errors.barcodeTaken");
    for (const auto& v : data.variants)
      if (QX_TRY(is_barcode_taken(conn, v.barcode, id))) return AppError::validation("errors.barcodeTaken");
    if (data.parentProductId) QX_CHECK(check_parent(conn, id, *data.parentProductId));
    QX_CHECK(check_references(conn, data));

    const ProductModules switches{modules.contains(Module::tyre_specs), modules.contains(Module::part_numbers),
                                  modules.contains(Module::wash_packages)};
    std::optional<ProductDetail> before;
    std::int64_t product_id;
    if (id) {
      before = QX_TRY(load_product_detail(conn, *id));
      QX_CHECK(update_product(conn, *id, data, switches, at, user.id));
      QX_CHECK(record_price_changes(conn, before->variantId, &before->data, data, "manual", at, user.id));
      product_id = *id;
    } else {
      auto [pid, vid] = QX_TRY(insert_product(conn, data, switches, at, user.id));
      QX_CHECK(record_price_changes(conn, vid, nullptr, data, "manual", at, user.id));
      product_id = pid;
    }
    if (input.image.is_remove()) QX_CHECK(set_product_image(conn, product_id, nullptr, at));
    if (image) QX_CHECK(set_product_image(conn, product_id, &*image, at));

    auto saved = QX_TRY(load_product_detail(conn, product_id));
    std::optional<wire::json> before_image;
    if (before) before_image = product_audit_image(before->data, before->imageDataUrl.has_value());
    QX_CHECK(services::append_audit_entry(
        conn, at, user.id,
        AuditEntry{before ? "update" : "create", "product", product_id, before_image,
                   product_audit_image(saved.data, saved.imageDataUrl.has_value()), std::nullopt}));
    return saved;
  });
}

Result<void> delete_product(AppState& state, std::int64_t id, std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  auto why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<void> {
    auto stored = QX_TRY(load_product_detail(conn, id));
    QX_CHECK(soft_delete_row(conn, SoftDeleteTable::products, id, at, user.id, why));
    QX_CHECK(services::append_audit_entry(
        conn, at, user.id,
        AuditEntry{"delete", "product", id, product_audit_image(stored.data, stored.imageDataUrl.has_value()),
                   std::nullopt, why}));
    return {};
  });
}

}  // namespace qalix::commands::products
