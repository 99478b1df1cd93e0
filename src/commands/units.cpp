/*
 * Checks the caller and the input, then hands units of measure and their conversions to the query
 * and service functions. The reading commands check the session first and take the database lock
 * only afterwards, holding it until they return. The writing commands read the time once, check
 * the permission, validate what they can without the database, and only then enter `in_write_tx`.
 * That one time serves the permission check, the transaction and the text `at`, so a single write
 * never carries two different times.
 */
#include "commands/units.h"

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/text.h"
#include "core/validate.h"
#include "services/unicode_text.h"

namespace qalix::commands::units {

using namespace qalix::db::units;
using namespace qalix::services::units;

namespace {

// A unit code: 1 to 12 characters, each a letter or number (any script) or
// "." or "_", so "fl_oz", "m²" and Urdu codes pass and "a b", "a/b" do not.
Result<std::string> validate_unit_code(std::string_view raw) {
  // Trimming comes before the length check, so " kg " counts as two characters and blank input
  // counts as empty.
  std::string code(text::trim(raw));
  auto cps = services::unicode_text::decode_utf8(code);
  // The limit counts code points, not bytes: "m²" is three bytes in UTF-8 but two characters here,
  // so twelve Urdu letters still fit.
  if (cps.empty() || cps.size() > 12) return AppError::validation("errors.unitCode");
  for (char32_t c : cps)
    if (c != U'.' && c != U'_' && !services::unicode_text::is_letter_or_number(c))
      return AppError::validation("errors.unitCode");
  // Letter case is kept, so "KG" and "kg" come back as different codes.
  return code;
}

}  // namespace

Result<std::optional<std::int64_t>> convert_units(AppState& state, Counted<counts::Id> from_unit_id,
                                                  Counted<counts::Id> to_unit_id) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  // If one carton holds 12 pieces, carton to piece answers 12000. An empty optional is a
  // successful answer that means no route, not an error.
  return resolve_unit_factor(db.conn(), std::nullopt, from_unit_id, to_unit_id);
}

Result<std::vector<UnitChoice>> product_units(AppState& state, Counted<counts::Id> product_id) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  // The price lookup also decides whether the product is found: a failed query passes its own
  // error on, while an empty price becomes NotFound.
  auto price = QX_TRY(default_retail_price(db.conn(), product_id));
  if (!price) return AppError(ErrorKind::NotFound);
  return list_unit_choices(db.conn(), product_id, *price, true);
}

Result<std::vector<UnitRow>> list_all_units(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_unit_rows(db.conn());
}

Result<std::vector<UnitRow>> save_unit(AppState& state, std::optional<Counted<counts::Id>> id, UnitInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  // Only `code` and `name` are replaced by their checked forms; the other fields pass through as
  // sent. The transaction has to use `in`, because `input` still holds the unchecked text.
  UnitInput in = input;
  in.code = QX_TRY(validate_unit_code(input.code));
  in.name = QX_TRY(require_text(input.name, 40, "errors.nameRequired"));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<UnitRow>> {
    return services::units::save_unit(conn, user, id, in, at);
  });
}

Result<std::vector<ConversionRow>> list_unit_conversions(AppState& state) {
  QX_CHECK(require_session(state, state.now()));
  auto db = state.db.lock();
  return load_shop_conversions(db.conn());
}

// A pair that names the same unit twice is refused here, before a transaction is opened.
Result<std::vector<ConversionRow>> save_unit_conversion(AppState& state, std::optional<Counted<counts::Id>> id,
                                                        ConversionInput input) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  // The factor's range is its type's (ShopFactor), checked as it was read.
  if (input.fromUnitId == input.toUnitId) return AppError::validation("errors.conversion");
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<ConversionRow>> {
    return services::units::save_unit_conversion(conn, user, id, input, at);
  });
}

Result<std::vector<ConversionRow>> delete_unit_conversion(AppState& state, Counted<counts::Id> id, std::string reason) {
  const TimePoint now = state.now();
  auto user = QX_TRY(require_permission(state, now, perm::can_add_inventory));
  // The reason is checked before the transaction, and the checked text `why` is what goes on to
  // the service, not the raw `reason`.
  auto why = QX_TRY(require_reason(reason));
  const std::string at = format_instant(now);

  return registry::in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<ConversionRow>> {
    return services::units::delete_unit_conversion(conn, user, id, why, at);
  });
}

}  // namespace qalix::commands::units
