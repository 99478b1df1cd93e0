// The records and enums of `src/commands/registration` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire.h"

namespace qalix::commands::registration {

// Optional answers for the sales team, plus what the screen knows about the computer.
struct LeadInput {
  // How the shop heard about Qalix (for example "facebook" or "friend").
  std::string heardFrom;
  // How many people will use Qalix: "1", "2", "3-5" or "6+".
  std::string teamSize;
  // The computer's language (for example "en-PK").
  std::string systemLanguage;
  // The screen size in pixels (for example "1366x768").
  std::string screen;
  bool operator==(const LeadInput&) const = default;
};
QX_RECORD(LeadInput, "src/commands/registration", heardFrom, teamSize, systemLanguage, screen)

struct InternetStatus {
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

}  // namespace qalix::commands::registration
