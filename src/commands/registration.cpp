#include "commands/registration.h"

#include <exception>

#include "core/log.h"
#include "core/time.h"
#include "services/registration.h"

namespace qalix::commands::registration {

Result<InternetStatus> check_internet(AppState& /*state*/) {
  // The probe can wait up to its time limit twice; a fault inside it must
  // not turn into an error for the setup wizard.
  try {
    return InternetStatus{services::registration::probe_online()};
  } catch (const std::exception& e) {
    log::warn("zuq_lib::services::registration", std::string("internet check failed: ") + e.what());
  } catch (...) {
    log::warn("zuq_lib::services::registration", "internet check failed");
  }
  return InternetStatus{false};
}

Result<RegistrationStatus> send_registration(AppState& state) {
  const std::string at = format_instant(state.now());
  auto sent =
      services::registration::send_pending_registration(state.db, services::registration::resolve_api_base_url(), at);
  if (!sent) {
    log::warn("zuq_lib::commands::registration", "registration not sent yet: " + format_app_error(sent.error()));
    return RegistrationStatus{false};
  }
  return RegistrationStatus{*sent};
}

}  // namespace qalix::commands::registration
