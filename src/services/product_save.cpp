/*
 * Stores a product together with its price history and, through save_product, its image and audit
 * entry. save_product validates the input against the enabled modules, hands the cleaned data to
 * store_product, then edits the image and audits the reloaded row. store_product runs its
 * uniqueness and link checks ahead of its first write and keeps the old product for the price
 * history and the audit. A failure after the first write is returned as it is, so the caller's
 * transaction has to undo what was done.
 */
#include "services/product_save.h"

#include <algorithm>
#include <vector>

#include "core/validate.h"
#include "db/repo/categories.h"
#include "services/audit.h"
#include "services/guards.h"
#include "services/modules.h"
#include "services/product_validation.h"

namespace qalix::services::product_save {

using namespace qalix::db::products;
using services::audit::AuditEntry;
using services::modules::Module;

namespace {

// The ids a product names must exist: the foreign keys would otherwise
// refuse them deep in the write as an internal error.
Status check_references(db::Connection& conn, const ProductData& d) {
  // A missing brand, category, unit or supplier answers plain not found, while a bad row in one of
  // the two lists below answers an error key for that list. Ids left empty are not looked up.
  if (d.brandId && !QX_TRY(db::categories::brand_exists(conn, *d.brandId))) return AppError(ErrorKind::NotFound);
  if (d.categoryId && !QX_TRY(db::categories::category_exists(conn, *d.categoryId)))
    return AppError(ErrorKind::NotFound);
  if (d.unitId && !QX_TRY(db::categories::unit_exists(conn, *d.unitId))) return AppError(ErrorKind::NotFound);
  if (d.preferredSupplierId && !QX_TRY(supplier_exists(conn, *d.preferredSupplierId)))
    return AppError(ErrorKind::NotFound);
  for (const auto& u : d.purchaseUnits)
    if (!QX_TRY(db::categories::unit_exists(conn, u.unitId))) return AppError::validation("errors.purchaseUnit");
  for (const auto& s : d.packageSupplies)
    if (!QX_TRY(variant_exists(conn, s.variantId))) return AppError::validation("errors.packageSupplies");
  return {};
}

// The parent must be a live product other than the product itself, and the
// product must not already be an ancestor of it (A → B → A).
Status check_parent(db::Connection& conn, std::optional<std::int64_t> id, std::int64_t parent) {
  if (id && *id == parent) return AppError::validation("errors.parentProduct");
  if (!QX_TRY(product_exists(conn, parent))) return AppError::validation("errors.parentProduct");
  // A product not yet stored has no id that another product could name as its parent, so no loop
  // can form.
  if (!id) return {};
  std::vector<std::int64_t> seen{parent};
  // Climbs from the proposed parent towards the root. Saving product 5 under 9, where 9 is under 7
  // and 7 under 5, reaches 5 and is refused; if 7 has no parent the walk ends and the parent is
  // accepted. `seen` bounds the climb when stored rows already form a loop without 5.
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

Status check_links(db::Connection& conn, std::optional<std::int64_t> id, const ProductData& data) {
  // The parent is checked first, so its error wins when a reference is missing too.
  if (data.parentProductId) QX_CHECK(check_parent(conn, id, *data.parentProductId));
  return check_references(conn, data);
}

Result<StoredProduct> store_product(db::Connection& conn, std::optional<std::int64_t> id, const ProductData& data,
                                    ProductModules switches, std::string_view price_source, std::string_view at,
                                    std::int64_t user_id) {
  if (QX_TRY(is_product_code_taken(conn, data.code, id))) return AppError::validation("errors.codeTaken");
  if (QX_TRY(is_barcode_taken(conn, data.barcode, id))) return AppError::validation("errors.barcodeTaken");
  // Only clashes with stored barcodes are looked for here. Two variants sharing a barcode, or one
  // repeating the product's own, are refused by validate_variants, which has to run first.
  for (const auto& v : data.variants)
    if (QX_TRY(is_barcode_taken(conn, v.barcode, id))) return AppError::validation("errors.barcodeTaken");
  QX_CHECK(check_links(conn, id, data));

  StoredProduct out;
  if (id) {
    // Loaded before update_product overwrites it: the price history below takes the old data
    // beside the new, and the caller audits it.
    out.before = QX_TRY(load_product_detail(conn, *id));
    QX_CHECK(update_product(conn, *id, data, switches, at, user_id));
    QX_CHECK(record_price_changes(conn, out.before->variantId, &out.before->data, data, price_source, at, user_id));
    out.id = *id;
  } else {
    auto [pid, vid] = QX_TRY(insert_product(conn, data, switches, at, user_id));
    // The null pointer stands for no earlier data. The history goes under the variant id that the
    // insert returned, not the product id.
    QX_CHECK(record_price_changes(conn, vid, nullptr, data, price_source, at, user_id));
    out.id = pid;
  }
  return out;
}

Result<ProductDetail> save_product(db::Connection& conn, std::optional<std::int64_t> id, const ProductData& input,
                                   ImageEdit image, std::string_view at, std::int64_t user_id) {
  // Read once, so validation and the writer's switches work from the same set of modules.
  const auto modules = QX_TRY(services::modules::load_enabled_modules(conn));
  const ProductData data = QX_TRY(services::product_validation::validate_product(input, modules));

  const ProductModules switches{modules.contains(Module::tyre_specs), modules.contains(Module::part_numbers),
                                modules.contains(Module::wash_packages)};
  StoredProduct stored = QX_TRY(store_product(conn, id, data, switches, "manual", at, user_id));
  const std::int64_t product_id = stored.id;
  const std::optional<ProductDetail>& before = stored.before;
  // When both edits are asked for, the removal runs first and the new image remains. With neither,
  // the stored image is not touched.
  if (image.remove) QX_CHECK(set_product_image(conn, product_id, nullptr, at));
  if (image.replace) QX_CHECK(set_product_image(conn, product_id, image.replace, at));

  // Reloaded after the image edit, so that the answer and the audit entry both reflect it.
  auto saved = QX_TRY(load_product_detail(conn, product_id));
  std::optional<wire::json> before_image;
  // The audit image is told whether there was a picture, not given the picture itself. On a create
  // it stays empty.
  if (before) before_image = product_audit_image(before->data, before->imageDataUrl.has_value());
  QX_CHECK(services::audit::append_audit_entry(
      conn, at, user_id,
      AuditEntry{before ? "update" : "create", "product", product_id, before_image,
                 product_audit_image(saved.data, saved.imageDataUrl.has_value()), std::nullopt}));
  return saved;
}

Status delete_product(db::Connection& conn, std::int64_t id, std::string_view reason, std::string_view at,
                      std::int64_t user_id) {
  // Has to run before the delete: it supplies the audit image and ends the call when the product
  // cannot be loaded.
  auto stored = QX_TRY(load_product_detail(conn, id));
  QX_CHECK(guards::soft_delete_row(conn, db::records::SoftDeleteTable::products, id, at, user_id, reason));
  QX_CHECK(services::audit::append_audit_entry(
      conn, at, user_id,
      AuditEntry{"delete", "product", id, product_audit_image(stored.data, stored.imageDataUrl.has_value()),
                 std::nullopt, std::string(reason)}));
  return {};
}

Result<guards::Refusal> product_deletion_refusal(db::Connection& conn, std::int64_t id) {
  // The loaded product is dropped; only a failure to load it matters. The empty refusal then means
  // that nothing stands in the way.
  QX_CHECK(load_product_detail(conn, id));
  return guards::Refusal{};
}

}  // namespace qalix::services::product_save
