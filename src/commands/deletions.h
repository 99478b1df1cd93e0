// The question a screen asks before it asks the reason of a deletion (a void,
// a cancel): what would the write be refused with now? The answer is the
// write's own check (services/deletions), under the write's own guard.
#pragma once

#include <optional>
#include <string>

#include "core/counted.h"
#include "core/error.h"
#include "core/state.h"
#include "services/deletions.h"

namespace qalix::commands::deletions {

using services::deletions::Deletion;

// The message key the deletion of record `id` would be refused with now, null
// while it may go; the guard of that deletion's own command first, then what
// the write would fail with otherwise (not found, a module off). A read.
Result<std::optional<std::string>> deletion_refusal(AppState& state, Deletion deletion, Counted<counts::Id> id);

}  // namespace qalix::commands::deletions
