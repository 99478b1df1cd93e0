#include "app/entry.h"
#include "app/run_common.h"

namespace qalix::app {

int run_desktop(int, char**) {
  auto state = open_or_exit();
  return 0;
}

}  // namespace qalix::app
