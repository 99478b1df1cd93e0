// The session guards every handler runs first, named in the commands'
// namespace so a handler spells them plainly (require_session(state, now)).
// They are services::guards.
#pragma once

#include "services/guards.h"

namespace qalix::commands {

using services::guards::cost_view;
using services::guards::effective_permissions;
using services::guards::require_admin;
using services::guards::require_manager;
using services::guards::require_permission;
using services::guards::require_session;

}  // namespace qalix::commands
