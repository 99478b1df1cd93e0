// The program is closing: set while the command threads are let finish at
// the end (commands/registry's stop_command_pool) and clear again once they
// have. Work that only reads on a caller's behalf, and may take as long as
// the file it reads (the checks of a file offered for restore), asks here
// between its steps and gives up, so a close waits for it no longer than
// one step; its answer would reach no one. Work that writes never asks once
// it has begun to write: it finishes what it began.
#pragma once

#include <atomic>

#include "core/error.h"

namespace qalix::closing {

namespace detail {
inline std::atomic<bool> flag{false};
}

inline bool requested() { return detail::flag.load(std::memory_order_relaxed); }

// The program is closing for as long as this lives.
class Scope {
 public:
  Scope() { detail::flag.store(true, std::memory_order_relaxed); }
  ~Scope() { detail::flag.store(false, std::memory_order_relaxed); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// The answer of work that gave up because the program is closing.
inline AppError gave_up() { return AppError::io("the program is closing: the work was left unfinished"); }

// Ok while the program runs on; gave_up() once it is closing.
inline Status still_open() {
  if (requested()) return gave_up();
  return {};
}

}  // namespace qalix::closing
