// Tests open write transactions by hand for their set-up rows (see WriteTxKey).
#pragma once

#include "core/state.h"

namespace qalix::test {

struct TestTx {
  static WriteTxKey key() { return {}; }
};

}  // namespace qalix::test
