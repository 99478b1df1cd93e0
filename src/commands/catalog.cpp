/*
 * Checks who is calling and tidies the input for category, brand and unit requests, then passes
 * the work on. Lists take the database lock and return what the repository loads. Writes go in a
 * fixed order: permission, input checks, then a write transaction in which the catalog service
 * does the change. Refused input therefore opens no transaction, and a user without the permission
 * learns that first and not which field was wrong.
 */
#include "commands/catalog.h"

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/text.h"
#include "core/validate.h"
#include "services/catalog.h"

namespace qalix::commands::catalog {

using namespace qalix::db::categories;

namespace {

// Spelled out as ASCII ranges, so the result does not depend on the locale and a char with a
// negative value is simply refused.
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The checks of a category's data, in the order the form reports them; the
// saved copy has its texts trimmed and no value under the kind "none".
Result<CategoryInput> validate_category(CategoryInput in) {
  // An empty colour is accepted as no colour. Otherwise it must be a hash sign and six hex digits:
  // "#1a2B3c" passes with its letter case kept, while "#abc" fails on its length of 4.
  std::string color(text::trim(in.color));
  if (!color.empty()) {
    bool ok = color.size() == 7 && color[0] == '#';
    // The loop runs only while ok holds, so a text of the wrong length is not indexed past its
    // end.
    for (std::size_t i = 1; ok && i < 7; ++i) ok = is_hex(color[i]);
    if (!ok) return AppError::validation("errors.colorFormat");
  }
  // A category's own commission: it has nothing to inherit from.
  if (in.commission.kind() == CommissionKind::inherit) return AppError::validation("errors.commission");
  // Both ends are allowed: 0 and 10000 pass, -1 and 10001 fail. The error key is the same one a
  // wrong commission gives.
  if (in.loyaltyPointsPer100Rupees < 0 || in.loyaltyPointsPer100Rupees > 10000)
    return AppError::validation("errors.commission");
  // The parameter is a copy, so the cleaned texts can be written back into it field by field; the
  // first one refused ends the call.
  in.code = QX_TRY(limit_text(in.code, 20));
  in.name = QX_TRY(require_text(in.name, 80, "errors.nameRequired"));
  in.name2 = QX_TRY(limit_text(in.name2, 80));
  in.color = color;
  if (in.commission.kind() == CommissionKind::none) in.commission = Commission(CommissionKind::none, 0);
  return in;
}

}  // namespace

Result<std::vector<Category>> list_categories(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_categories(db.conn());
}

Result<std::vector<Category>> save_category(AppState& state, std::optional<Counted<counts::Id>> id,
                                            CategoryInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  // The raw input is moved from here, so the code below must use only the checked copy.
  auto in = QX_TRY(validate_category(std::move(input)));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<Category>> {
    return services::catalog::save_category(conn, user, id, in, at);
  });
}

Result<std::vector<Category>> delete_category(AppState& state, Counted<counts::Id> id, std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  // The checked reason, not the raw argument, is what the service receives.
  auto why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<Category>> {
    return services::catalog::delete_category(conn, user, id, why, at);
  });
}

Result<std::vector<Brand>> list_brands(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_brands(db.conn());
}

Result<std::vector<Brand>> save_brand(AppState& state, std::optional<Counted<counts::Id>> id, std::string name,
                                      bool is_active) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  // Brand names go up to 60 characters here, against 80 for a category name.
  auto clean = QX_TRY(require_text(name, 60, "errors.nameRequired"));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<Brand>> {
    return services::catalog::save_brand(conn, user, id, clean, is_active, at);
  });
}

Result<std::vector<Brand>> delete_brand(AppState& state, Counted<counts::Id> id, std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  auto why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<Brand>> {
    return services::catalog::delete_brand(conn, user, id, why, at);
  });
}

Result<std::vector<Unit>> list_units(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  // Inactive units are left out, unlike inactive categories and brands, which their lists include.
  return load_active_units(db.conn());
}

}  // namespace qalix::commands::catalog
