// The records and enums of `src/commands/setup` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/registration.h"
#include "core/session.h"
#include "core/wire.h"
#include "db/repo/settings_invoice.h"
#include "db/repo/settings_profile.h"
#include "db/repo/settings_regional.h"

namespace qalix::commands::setup {

struct SetupInvoiceInput {
  qalix::db::PageSize pageSize{};
  std::string invoicePrefix;
  bool gstEnabled = false;
  std::int64_t gstRateBp = 0;
  qalix::db::GstMode gstMode{};
  bool serviceChargesEnabled = false;
  bool creditAllowed = false;
  bool sellZeroStock = false;
  bool operator==(const SetupInvoiceInput&) const = default;
};
QX_RECORD(SetupInvoiceInput, "src/commands/setup", pageSize, invoicePrefix, gstEnabled, gstRateBp, gstMode, serviceChargesEnabled, creditAllowed, sellZeroStock)

struct SetupInput {
  qalix::db::ShopProfile shop;
  // A data URL of the form "data:image/...;base64,...", or null for no logo.
  std::optional<std::string> logoDataUrl;
  std::string industry;
  // The modules as adjusted on the business-type step; the modules they require are added automatically.
  std::vector<std::string> modules;
  std::string adminName;
  std::string adminUsername;
  qalix::AuthKind adminAuthKind{};
  std::string adminSecret;
  SetupInvoiceInput invoice;
  // Add the profile's default categories, services and packages (otherwise the shop starts empty).
  bool startingData = false;
  // Currency, formats, time zone and labels from the country step.
  qalix::db::RegionalSettings region;
  // The country's extra payment methods (such as "UPI" or "M-Pesa"), added to the payment types.
  std::vector<std::string> paymentMethods;
  // Optional answers sent with the setup lead (how the shop heard of Qalix, how many people will use it).
  wire::MayBeAbsent<qalix::commands::registration::LeadInput> lead;
  bool operator==(const SetupInput&) const = default;
};
QX_RECORD(SetupInput, "src/commands/setup", shop, logoDataUrl, industry, modules, adminName, adminUsername, adminAuthKind, adminSecret, invoice, startingData, region, paymentMethods, lead)

}  // namespace qalix::commands::setup
