// Tests open write transactions by hand for their set-up rows (see WriteTxKey).
#pragma once

#include "core/checked_integer.h"
#include "core/state.h"

namespace qalix::test {

struct TestTx {
  static WriteTxKey key() { return {}; }
};

// Tests make set-up records from figures they choose (see StoredKey).
struct TestRows {
  static constexpr StoredKey key() { return {}; }
};

}  // namespace qalix::test
