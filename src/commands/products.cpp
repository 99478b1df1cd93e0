/*
 * Answers the product commands by checking first and delegating after: the session or permission
 * guard runs before this code locks the database, and a refusal ends the command there. Reads take
 * the lock themselves, and those that carry costs settle what the user may see on the same
 * connection. Writes finish their checks and decoding first, then give in_write_tx a lambda that
 * calls the save service on the connection it receives.
 */
#include "commands/products.h"

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/validate.h"
#include "services/product_save.h"
#include "services/product_search.h"

namespace qalix::commands::products {

using namespace qalix::db::products;

Result<wire::Page<ProductRow>> search_products(AppState& state, ProductFilter filter) {
  const TimePoint now = state.now();
  const UserPublic user = QX_TRY(require_session(state, now));
  auto db = state.db.lock();
  const CostView seen = QX_TRY(cost_view(db.conn(), user));
  // The cost view goes into the search itself, whereas get_product loads the cost and blanks it
  // afterwards.
  auto found = QX_TRY(services::product_search::search_products(db.conn(), filter, seen, now));
  return wire::Page<ProductRow>{std::move(found.rows), found.total};
}

Result<ProductDetail> get_product(AppState& state, Counted<counts::Id> id) {
  const UserPublic user = QX_TRY(require_session(state, state.now()));
  auto db = state.db.lock();
  const CostView seen = QX_TRY(cost_view(db.conn(), user));
  auto detail = QX_TRY(load_product_detail(db.conn(), id));
  // Hidden as 0, which is within the range of the field.
  if (!seen.shown()) detail.data.costPaisa = {};
  return detail;
}

Result<ProductLookups> product_lookups(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  // One lock spans the four loads, so no other holder of it can change a list between them.
  auto db = state.db.lock();
  auto& conn = db.conn();
  ProductLookups out;
  out.suppliers = QX_TRY(load_active_suppliers(conn));
  out.categories = QX_TRY(db::categories::load_categories(conn));
  out.brands = QX_TRY(db::categories::load_brands(conn));
  out.units = QX_TRY(db::categories::load_active_units(conn));
  return out;
}

Result<ProductDetail> save_product(AppState& state, std::optional<Counted<counts::Id>> id, ProductInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  // The image is decoded before the lock is taken: up to 512 KiB of base64
  // must not hold up the counter.
  std::optional<Image> image;
  if (const std::string* url = input.image.data_url()) image = QX_TRY(decode_image_data_url(*url));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<ProductDetail> {
    // With a null image pointer, the remove flag is what tells a removal from no change. The
    // pointer and the captured references lead to locals of this function, so the lambda has to
    // run before in_write_tx returns.
    return services::product_save::save_product(
        conn, id, input.data, services::product_save::ImageEdit{input.image.is_remove(), image ? &*image : nullptr}, at,
        user.id);
  });
}

Result<void> delete_product(AppState& state, Counted<counts::Id> id, std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  // A refused reason opens no transaction; the service gets the checked `why`, not the raw text.
  auto why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<void> {
    return services::product_save::delete_product(conn, id, why, at, user.id);
  });
}

}  // namespace qalix::commands::products
