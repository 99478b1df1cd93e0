// The repositories' hold of the StoredKey (core/checked_integer.h): a row
// of this program's own database read back into a record that is also sent
// in was checked when it was written. Included by the repositories' sources
// only; a figure computed elsewhere takes its type's check.
#pragma once

#include "core/checked_integer.h"

namespace qalix::db {

struct StoredRows {
  static constexpr StoredKey key() { return {}; }
};

}  // namespace qalix::db
