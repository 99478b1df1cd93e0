// The shop's own particulars: thirteen text columns of the one shop_settings
// row, and the logo beside them (bytes and media type, written only by
// update_shop_logo). Callers hold the database lock; writers run inside the
// caller's write transaction and do not validate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/image.h"
#include "core/wire.h"
#include "db/connection.h"

namespace qalix::db::settings {

struct ShopProfile {
  std::string shopName;
  std::string ownerName;
  std::string branchName;
  std::string city;
  std::string address;
  std::string phone;
  std::string phone2;
  std::string email;
  std::string ntn;
  std::string gstNumber;
  std::string tagline;
  std::string footerText;
  std::string bankDetails;
  bool operator==(const ShopProfile&) const = default;
};
QX_RECORD(ShopProfile, "src/db/repo/settings", shopName, ownerName, branchName, city, address, phone, phone2, email,
          ntn, gstNumber, tagline, footerText, bankDetails)

// The record of row 1; every column must hold text.
Result<ShopProfile> read_shop_profile(Connection& conn);

// Writes the thirteen columns with updated_at = `at`, updated_by = `user_id`.
Status update_shop_profile(Connection& conn, const ShopProfile& p, std::string_view at,
                           std::optional<std::int64_t> user_id);

// Writes the logo (none: both columns NULL) with updated_at and updated_by.
Status update_shop_logo(Connection& conn, const std::optional<Image>& logo, std::string_view at,
                        std::optional<std::int64_t> user_id);

// The stored logo, or none.
Result<std::optional<Image>> read_shop_logo(Connection& conn);

// Writes idle_lock_minutes with updated_at and updated_by. Does not validate.
Status update_idle_lock_minutes(Connection& conn, std::int64_t minutes, std::string_view at,
                                std::optional<std::int64_t> user_id);

// Every field trimmed; shopName 1 to 80 characters ("errors.shopNameRequired"),
// the others within their limits ("errors.tooLong"), checked in field order.
Result<ShopProfile> validate_shop_profile(const ShopProfile& p);

// The JSON object (audit images, setup lead).
wire::json serialize_shop_profile(const ShopProfile& p);

// Reads the record from a command argument; types only, callers validate.
Result<ShopProfile> deserialize_shop_profile(const wire::json& in);

}  // namespace qalix::db::settings
