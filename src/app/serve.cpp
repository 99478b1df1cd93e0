#include <cstdio>

#include "app/entry.h"
#include "app/run_common.h"

namespace qalix::app {

int run_serve(int, char**) {
  auto state = open_or_exit();
  std::puts("bridge not available yet");
  return 0;
}

}  // namespace qalix::app
