// The registration command group: the connectivity probe of the setup wizard
// and the immediate delivery of the queued setup lead. Neither needs a
// session, and neither ever answers with an error.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/lenient_record.h"
#include "core/state.h"
#include "core/wire.h"

namespace qalix::commands::registration {

/// The optional answers of the setup wizard for the sales team.
struct LeadInput {
  std::string heardFrom;
  std::string teamSize;
  std::string systemLanguage;
  std::string screen;
  bool operator==(const LeadInput&) const = default;
};
QX_RECORD(LeadInput, "src/commands/registration", heardFrom, teamSize, systemLanguage, screen)
QX_LENIENT_RECORD(LeadInput, R"({"heardFrom": "", "teamSize": "", "systemLanguage": "", "screen": ""})")

// Whether this computer reached the internet.
struct InternetStatus {
  // The registration service or the public endpoint gave an HTTP answer.
  bool online = false;
  bool operator==(const InternetStatus&) const = default;
};
QX_RECORD(InternetStatus, "src/commands/registration", online)

struct RegistrationStatus {
  // The lead endpoint accepted the lead just now.
  bool sent = false;
  bool operator==(const RegistrationStatus&) const = default;
};
QX_RECORD(RegistrationStatus, "src/commands/registration", sent)

// Probes the registration service's "/api/ping", then (only when that got no
// answer) the public endpoint; online when either answered at all. Reads and
// writes no data. Any failure answers online = false.
Result<InternetStatus> check_internet(AppState& state);

// Sends the queued setup lead now. sent = true when the service accepted it
// during this call; nothing queued, or any failure (logged at warn level as
// "registration not sent yet: …"), answers sent = false.
Result<RegistrationStatus> send_registration(AppState& state);

}  // namespace qalix::commands::registration
