// Turning an empty database into a working shop: the rule behind the setup
// wizard's last step. The handler validates what needs no database and makes
// the slow hashes before the lock; everything here runs inside its one
// settings transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/image.h"
#include "core/session.h"
#include "core/time.h"
#include "db/connection.h"
#include "db/repo/settings_invoice.h"
#include "db/repo/settings_profile.h"
#include "db/repo/settings_regional.h"
#include "services/industries.h"
#include "services/modules.h"

namespace qalix::services::setup {

// The wizard's answers about the shop's sales team, as the lead reports them.
struct LeadAnswers {
  std::string heard_from;
  std::string team_size;
  std::string system_language;
  std::string screen;
};

// Everything setup writes, already validated.
struct SetupPlan {
  db::settings::ShopProfile shop;
  db::settings::RegionalSettings region;
  std::optional<Image> logo;
  const industries::IndustryProfile* profile = nullptr;
  std::set<modules::Module> modules;
  bool starting_data = false;
  std::vector<std::string> payment_methods;

  std::string admin_name;
  std::string admin_username;
  AuthKind admin_auth_kind = AuthKind::pin;
  std::string secret_hash;
  std::string recovery_hash;

  db::settings::PageSize page_size = db::settings::PageSize::a5;
  std::string invoice_prefix;
  bool gst_enabled = false;
  std::int64_t gst_rate_bp = 0;
  db::settings::GstMode gst_mode = db::settings::GstMode::inclusive;
  bool service_charges = false;
  bool credit_allowed = false;
  bool sell_zero_stock = false;

  LeadAnswers lead;
};

struct SetupDone {
  std::int64_t admin_id = 0;
  industries::DefaultsAdded added;
};

// Writes the shop, its settings, the admin, the industry's defaults and the
// "setup" audit entry, and queues the lead for the vendor. Refuses with
// AlreadySetUp when setup ran before or any user exists.
Result<SetupDone> complete_setup(db::Connection& conn, const SetupPlan& plan, const std::string& app_version,
                                 TimePoint now, const std::string& at);

// Switches the country's payment methods on or off and adds the ones the
// shop does not have yet.
Status add_starting_payment_methods(db::Connection& conn, const std::vector<std::string>& methods,
                                    std::string_view at);

}  // namespace qalix::services::setup
