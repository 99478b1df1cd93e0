// The records and enums of `src/commands/registration` that cross the command boundary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/setup.h"
#include "core/wire.h"

namespace qalix::commands::registration {

// The setup wizard's optional answers for the sales team (declared with setup).
using LeadInput = qalix::registration::LeadInput;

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
