// Commands over units of measure, shop-wide conversions and the conversion
// graph. Lists need a session; writes need the canAddInventory flag, pass the
// write gate, append one audit entry and answer with the whole list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/counted.h"
#include "core/error.h"
#include "core/state.h"
#include "db/repo/units.h"
#include "services/units.h"

namespace qalix::commands::units {

using qalix::db::units::ConversionInput;
using qalix::db::units::ConversionRow;
using qalix::db::units::UnitInput;
using qalix::db::units::UnitRow;
using qalix::services::units::UnitChoice;

// Milli-units of `to` in one `from` over shop-wide conversions; null when
// there is no route within three conversions.
Result<std::optional<std::int64_t>> convert_units(AppState& state, Counted<counts::Id> from_unit_id,
                                                  Counted<counts::Id> to_unit_id);
// The units a live product can be bought or sold in, with their prices.
Result<std::vector<UnitChoice>> product_units(AppState& state, Counted<counts::Id> product_id);

// Every unit, active first, with its live product count.
Result<std::vector<UnitRow>> list_all_units(AppState& state);
// Creates or edits a unit under the rules that keep products and stock whole.
Result<std::vector<UnitRow>> save_unit(AppState& state, std::optional<Counted<counts::Id>> id, UnitInput input);

// Every shop-wide conversion.
Result<std::vector<ConversionRow>> list_unit_conversions(AppState& state);
// Creates or changes a shop-wide conversion (one row per pair of units).
Result<std::vector<ConversionRow>> save_unit_conversion(AppState& state, std::optional<Counted<counts::Id>> id,
                                                        ConversionInput input);
// Removes a shop-wide conversion.
Result<std::vector<ConversionRow>> delete_unit_conversion(AppState& state, Counted<counts::Id> id, std::string reason);

}  // namespace qalix::commands::units
