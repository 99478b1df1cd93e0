#include <cstring>

#include "app/entry.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--serve") == 0) return qalix::app::run_serve(argc, argv);
  return qalix::app::run_desktop(argc, argv);
}
