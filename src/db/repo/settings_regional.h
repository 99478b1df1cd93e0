// The regional settings record: how money, numbers, dates and tax words look
// for the shop. Fifteen columns of the one shop_settings row. Callers hold the
// database lock; the writer runs inside the caller's write transaction and
// does not validate (callers store the copy validate_regional_settings gives).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/amount.h"
#include "core/counted.h"
#include "core/error.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::settings {

/// A note or coin the cash count offers, in minor units: 1 to 10^8.
using Denomination = CheckedAmount<"errors.denominationList", 1, 100'000'000>;

/// How money, numbers, dates and tax words look (Settings → Region & currency).
/// Money is stored in minor units (×100) whatever the currency; this record only
/// changes how amounts are shown and typed.
struct RegionalSettings {
  std::string countryCode;
  std::string currencyCode;
  std::string currencySymbol;
  bool symbolAfter = false;
  bool symbolSpace = true;
  Counted<counts::Digits> moneyDecimals = 0;
  std::string numberFormat;
  std::string dateFormat;
  std::string timezone;
  std::string taxName;
  std::string taxInvoiceTitle;
  std::string taxIdLabel;
  std::string taxRegLabel;
  std::string idDocLabel;
  std::vector<Denomination> cashDenominations;
  bool operator==(const RegionalSettings&) const = default;
};
QX_RECORD(RegionalSettings, "src/db/repo/settings", countryCode, currencyCode, currencySymbol, symbolAfter,
          symbolSpace, moneyDecimals, numberFormat, dateFormat, timezone, taxName, taxInvoiceTitle, taxIdLabel,
          taxRegLabel, idDocLabel, cashDenominations)

// The record of row 1. A denominations text that is not a JSON array of
// integers reads as an empty list.
Result<RegionalSettings> read_regional_settings(Connection& conn);

// Writes the fifteen columns with updated_at = `at` and updated_by = `user_id`.
Status update_regional_settings(Connection& conn, const RegionalSettings& s, std::string_view at,
                                std::optional<std::int64_t> user_id);

// The normalised copy (codes upper-cased, texts trimmed, denominations sorted
// largest first without repeats), or Validation "errors.regionalSettings",
// "errors.timezone" or "errors.denominationList" for the first failing rule.
Result<RegionalSettings> validate_regional_settings(const RegionalSettings& s);

// The JSON object (audit images, setup lead).
wire::json serialize_regional_settings(const RegionalSettings& s);

// The same object as the text body of a command's success response: compact,
// keys in the record's order.
std::string encode_regional_settings_response(const RegionalSettings& s);

// Reads the record from a command argument (an object by key, or an array of
// the fifteen values); types only, callers validate.
Result<RegionalSettings> deserialize_regional_settings(const wire::json& in);

// The denominations list as stored: compact JSON ("[500,100]").
std::string denominations_json(const std::vector<std::int64_t>& list);

// The stored text as a list of integers; empty when it is not such an array.
std::vector<std::int64_t> parse_denominations(std::string_view text);

}  // namespace qalix::db::settings
