#include "commands/system.h"

#include <atomic>
#include <variant>

#include "commands/guards.h"
#include "commands/registry/write_tx.h"
#include "core/log.h"
#include "core/shown_user.h"
#include "db/repo/settings.h"
#include "db/repo/settings_profile.h"
#include "db/repo/users.h"
#include "services/auth.h"
#include "services/modules.h"

namespace qalix::commands::system {

namespace {
std::atomic<bool> g_ui_started{false};
}  // namespace

Result<AppStatus> app_status(AppState& state) {
  if (!g_ui_started.exchange(true)) log::info("zuq_lib::commands::system", "user interface started");
  const TimePoint now = state.now();
  // Any failure of the guard counts as nobody signed in; its own effects
  // (activity moved forward, an idle session ended) stand. The status is how
  // a page that shows another user follows the session, so it reports the
  // session whoever the asking page shows.
  std::optional<UserPublic> session;
  {
    const ShownUserScope whichever_page_asks{ShownUser()};
    if (auto s = require_session(state, now); s.ok()) session = *s;
  }

  AppStatus st;
  auto conn = state.db.lock();
  st.industry = QX_TRY(db::settings::read_business_profile(*conn)).first;
  const services::industries::IndustryProfile* profile = nullptr;
  if (auto p = services::industries::find_industry_profile(st.industry); p.ok()) profile = *p;
  st.setupComplete = QX_TRY(db::settings::read_setting_flag(*conn, db::settings::FlagSetting::setup_complete));
  st.shopName = QX_TRY(db::settings::read_setting_text(*conn, db::settings::TextSetting::shop_name));
  st.branchName = QX_TRY(db::settings::read_shop_profile(*conn)).branchName;
  const auto enabled = QX_TRY(services::modules::load_enabled_modules(*conn));
  if (profile) {
    // Vehicles on means the counter starts from the customer and vehicle;
    // quick sale on (without vehicles) means barcode first.
    if (enabled.count(services::modules::Module::vehicles))
      st.layout = services::industries::PosLayout::service;
    else if (enabled.count(services::modules::Module::quick_sale))
      st.layout = services::industries::PosLayout::retail;
    else
      st.layout = profile->layout;
    st.startScreen = profile->start_screen;
    st.productFields = profile->product_fields;
    st.customerFields = profile->customer_fields;
  }
  st.modules.assign(enabled.begin(), enabled.end());
  st.idleLockMinutes = QX_TRY(db::settings::read_setting_int(*conn, db::settings::IntSetting::idle_lock_minutes));
  st.users = QX_TRY(db::users::list_sign_in_users(*conn));
  st.clock = QX_TRY(services::clock_guard::read_clock_status(*conn, now));
  if (session) {
    st.fontScalePct = QX_TRY(db::users::read_font_scale(*conn, session->id));
    st.permissions = QX_TRY(effective_permissions(*conn, *session));
  }
  st.session = session;
  st.appVersion = state.version;
  st.region = QX_TRY(db::settings::read_regional_settings(*conn));
  return st;
}

Result<services::clock_guard::ClockStatus> confirm_clock(AppState& state, Counted<counts::Id> admin_user_id,
                                                         const std::string& secret) {
  const TimePoint now = state.now();
  const std::string at = format_instant(now);
  // A refusal keeps the failure count it raised; the right secret of a
  // non-admin still cleared that user's count.
  return registry::in_settings_tx_keeping_refusal<services::clock_guard::ClockStatus>(
      state, [&](db::Connection& conn) -> Result<registry::Refusable<services::clock_guard::ClockStatus>> {
        return services::clock_guard::confirm_clock(conn, admin_user_id, secret, now, at);
      });
}

}  // namespace qalix::commands::system
