#include "commands/catalog.h"

#include "commands/write_tx.h"
#include "core/guards.h"
#include "core/text.h"
#include "core/validate.h"
#include "services/audit.h"
#include "services/clock_guard.h"

namespace qalix::commands::catalog {

using namespace qalix::db::categories;
using services::audit::AuditEntry;

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The checks of a category's data, in the order the form reports them; the
// saved copy has its texts trimmed and no value under the kind "none".
Result<CategoryInput> validate_category(CategoryInput in) {
  std::string color(text::trim(in.color));
  if (!color.empty()) {
    bool ok = color.size() == 7 && color[0] == '#';
    for (std::size_t i = 1; ok && i < 7; ++i) ok = is_hex(color[i]);
    if (!ok) return AppError::validation("errors.colorFormat");
  }
  switch (in.commissionKind) {
    case CommissionKind::inherit: return AppError::validation("errors.commission");
    case CommissionKind::percent:
      if (in.commissionValue < 0 || in.commissionValue > 10000) return AppError::validation("errors.commission");
      break;
    default:
      if (in.commissionValue < 0) return AppError::validation("errors.commission");
  }
  if (in.loyaltyPointsPer100Rupees < 0 || in.loyaltyPointsPer100Rupees > 10000)
    return AppError::validation("errors.commission");
  in.code = QX_TRY(limit_text(in.code, 20));
  in.name = QX_TRY(require_text(in.name, 80, "errors.nameRequired"));
  in.name2 = QX_TRY(limit_text(in.name2, 80));
  in.color = color;
  if (in.commissionKind == CommissionKind::none) in.commissionValue = 0;
  return in;
}

}  // namespace

Result<std::vector<Category>> list_categories(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_categories(db.conn());
}

Result<std::vector<Category>> save_category(AppState& state, std::optional<std::int64_t> id, CategoryInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  auto in = QX_TRY(validate_category(std::move(input)));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<Category>> {
    if (in.parentId) {
      auto parent = load_category(conn, *in.parentId);
      if (!parent.ok() || parent->parentId) return AppError::validation("errors.categoryParent");
      if (id) {
        if (*in.parentId == *id) return AppError::validation("errors.categoryParent");
        if (QX_TRY(has_sub_categories(conn, *id))) return AppError::validation("errors.categoryParent");
      }
    }
    if (QX_TRY(is_category_name_taken(conn, in.name, in.parentId, id)))
      return AppError::validation("errors.categoryTaken");

    if (!id) {
      auto new_id = QX_TRY(insert_category(conn, in, at, user.id));
      auto after = QX_TRY(load_category(conn, new_id));
      QX_CHECK(services::audit::append_audit_entry(
          conn, at, user.id,
          AuditEntry{"create", "category", new_id, std::nullopt, category_json_value(after), std::nullopt}));
    } else {
      auto before = QX_TRY(load_category(conn, *id));
      QX_CHECK(update_category(conn, *id, in, at, user.id));
      auto after = QX_TRY(load_category(conn, *id));
      QX_CHECK(services::audit::append_audit_entry(conn, at, user.id,
                                                   AuditEntry{"update", "category", *id, category_json_value(before),
                                                              category_json_value(after), std::nullopt}));
    }
    return load_categories(conn);
  });
}

Result<std::vector<Category>> delete_category(AppState& state, std::int64_t id, std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  auto why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<Category>> {
    auto before = QX_TRY(load_category(conn, id));
    if (before.products > 0 || QX_TRY(has_sub_categories(conn, id)))
      return AppError::validation("errors.categoryNotEmpty");
    QX_CHECK(soft_delete_row(conn, SoftDeleteTable::categories, id, at, user.id, why));
    QX_CHECK(services::audit::append_audit_entry(
        conn, at, user.id, AuditEntry{"delete", "category", id, category_json_value(before), std::nullopt, why}));
    return load_categories(conn);
  });
}

Result<std::vector<Brand>> list_brands(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_brands(db.conn());
}

Result<std::vector<Brand>> save_brand(AppState& state, std::optional<std::int64_t> id, std::string name,
                                      bool is_active) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  auto clean = QX_TRY(require_text(name, 60, "errors.nameRequired"));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<Brand>> {
    auto found = QX_TRY(find_brand_by_name(conn, clean));
    if (found && (!id || *found != *id)) return AppError::validation("errors.brandTaken");

    std::int64_t entity_id;
    const char* action;
    if (id) {
      // An id that names no live brand would otherwise "succeed" with nothing
      // saved and an audit entry for a change that never happened.
      if (QX_TRY(update_brand(conn, *id, clean, is_active, at)) == 0) return AppError(ErrorKind::NotFound);
      entity_id = *id;
      action = "update";
    } else {
      entity_id = QX_TRY(insert_brand(conn, clean, at));
      action = "create";
    }
    wire::json after = {{"name", clean}, {"isActive", is_active}};
    QX_CHECK(services::audit::append_audit_entry(
        conn, at, user.id, AuditEntry{action, "brand", entity_id, std::nullopt, after, std::nullopt}));
    return load_brands(conn);
  });
}

Result<std::vector<Brand>> delete_brand(AppState& state, std::int64_t id, std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  auto why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<Brand>> {
    auto brands = QX_TRY(load_brands(conn));
    const Brand* before = nullptr;
    for (const auto& b : brands)
      if (b.id == id) before = &b;
    if (!before) return AppError(ErrorKind::NotFound);
    if (before->products > 0) return AppError::validation("errors.brandNotEmpty");
    QX_CHECK(soft_delete_row(conn, SoftDeleteTable::brands, id, at, user.id, why));
    QX_CHECK(services::audit::append_audit_entry(
        conn, at, user.id, AuditEntry{"delete", "brand", id, wire::to_json(*before), std::nullopt, why}));
    return load_brands(conn);
  });
}

Result<std::vector<Unit>> list_units(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_active_units(db.conn());
}

}  // namespace qalix::commands::catalog
