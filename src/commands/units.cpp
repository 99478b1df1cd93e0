#include "commands/units.h"

#include "commands/write_tx.h"
#include "core/guards.h"
#include "core/text.h"
#include "core/validate.h"
#include "services/audit.h"
#include "services/clock_guard.h"
#include "services/unicode_text.h"

namespace qalix::commands::units {

using namespace qalix::db::units;
using namespace qalix::services::units;
using services::audit::AuditEntry;

namespace {

// A unit code: 1 to 12 characters, each a letter or number (any script) or
// "." or "_", so "fl_oz", "m²" and Urdu codes pass and "a b", "a/b" do not.
Result<std::string> validate_unit_code(std::string_view raw) {
  std::string code(text::trim(raw));
  auto cps = services::unicode_text::decode_utf8(code);
  if (cps.empty() || cps.size() > 12) return AppError::validation("errors.unitCode");
  for (char32_t c : cps)
    if (c != U'.' && c != U'_' && !services::unicode_text::is_letter_or_number(c))
      return AppError::validation("errors.unitCode");
  return code;
}

wire::json unit_image(const UnitInput& in) {
  return {{"code", in.code}, {"name", in.name}, {"isFractional", in.isFractional}, {"isActive", in.isActive}};
}

constexpr std::int64_t kMaxShopFactor = 1000000000000;  // 10^12 milli-units

}  // namespace

Result<std::optional<std::int64_t>> convert_units(AppState& state, std::int64_t from_unit_id,
                                                  std::int64_t to_unit_id) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return resolve_unit_factor(db.conn(), std::nullopt, from_unit_id, to_unit_id);
}

Result<std::vector<UnitChoice>> product_units(AppState& state, std::int64_t product_id) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  auto price = QX_TRY(default_retail_price(db.conn(), product_id));
  if (!price) return AppError(ErrorKind::NotFound);
  return list_unit_choices(db.conn(), product_id, *price, true);
}

Result<std::vector<UnitRow>> list_all_units(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_unit_rows(db.conn());
}

Result<std::vector<UnitRow>> save_unit(AppState& state, std::optional<std::int64_t> id, UnitInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  UnitInput in = input;
  in.code = QX_TRY(validate_unit_code(input.code));
  in.name = QX_TRY(require_text(input.name, 40, "errors.nameRequired"));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<UnitRow>> {
    auto holder = QX_TRY(find_unit_by_code(conn, in.code));
    if (holder && (!id || *holder != *id)) return AppError::validation("errors.unitTaken");

    if (!id) {
      auto new_id = QX_TRY(insert_unit(conn, in, at));
      QX_CHECK(services::audit::append_audit_entry(
          conn, at, user.id, AuditEntry{"create", "unit", new_id, std::nullopt, unit_image(in), std::nullopt}));
    } else {
      auto rows = QX_TRY(load_unit_rows(conn));
      const UnitRow* before = nullptr;
      for (const auto& r : rows)
        if (r.id == *id) before = &r;
      if (!before) return AppError(ErrorKind::NotFound);
      if (before->isActive && !in.isActive && QX_TRY(is_unit_in_use(conn, *id)))
        return AppError::validation("errors.unitInUse");
      if (before->isFractional && !in.isFractional && QX_TRY(has_fractional_stock(conn, *id)))
        return AppError::validation("errors.unitFractionalInUse");
      QX_CHECK(update_unit(conn, *id, in, at));
      QX_CHECK(services::audit::append_audit_entry(
          conn, at, user.id, AuditEntry{"update", "unit", *id, wire::to_json(*before), unit_image(in), std::nullopt}));
    }
    return load_unit_rows(conn);
  });
}

Result<std::vector<ConversionRow>> list_unit_conversions(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_shop_conversions(db.conn());
}

Result<std::vector<ConversionRow>> save_unit_conversion(AppState& state, std::optional<std::int64_t> id,
                                                        ConversionInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  if (input.fromUnitId == input.toUnitId || input.factorMilli < 1 || input.factorMilli > kMaxShopFactor)
    return AppError::validation("errors.conversion");
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<ConversionRow>> {
    if (QX_TRY(count_units(conn, input.fromUnitId, input.toUnitId)) != 2)
      return AppError::validation("errors.conversion");
    if (QX_TRY(is_conversion_pair_taken(conn, input.fromUnitId, input.toUnitId, id.value_or(0))))
      return AppError::validation("errors.conversionTaken");

    const wire::json after = {
        {"fromUnitId", input.fromUnitId}, {"toUnitId", input.toUnitId}, {"factorMilli", input.factorMilli}};
    if (id) {
      auto rows = QX_TRY(load_shop_conversions(conn));
      const ConversionRow* before = nullptr;
      for (const auto& r : rows)
        if (r.id == *id) before = &r;
      if (!before) return AppError(ErrorKind::NotFound);
      QX_CHECK(update_shop_conversion(conn, *id, input, at));
      QX_CHECK(services::audit::append_audit_entry(
          conn, at, user.id,
          AuditEntry{"update", "unit_conversion", *id, wire::to_json(*before), after, std::nullopt}));
    } else {
      auto new_id = QX_TRY(insert_shop_conversion(conn, input, at));
      QX_CHECK(services::audit::append_audit_entry(
          conn, at, user.id, AuditEntry{"create", "unit_conversion", new_id, std::nullopt, after, std::nullopt}));
    }
    return load_shop_conversions(conn);
  });
}

Result<std::vector<ConversionRow>> delete_unit_conversion(AppState& state, std::int64_t id, std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  auto why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<ConversionRow>> {
    auto rows = QX_TRY(load_shop_conversions(conn));
    const ConversionRow* before = nullptr;
    for (const auto& r : rows)
      if (r.id == id) before = &r;
    if (!before) return AppError(ErrorKind::NotFound);
    QX_CHECK(delete_shop_conversion(conn, id));
    QX_CHECK(services::audit::append_audit_entry(
        conn, at, user.id, AuditEntry{"delete", "unit_conversion", id, wire::to_json(*before), std::nullopt, why}));
    return load_shop_conversions(conn);
  });
}

}  // namespace qalix::commands::units
