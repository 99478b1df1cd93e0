/*
 * A header text is parsed into a claim, and a scope object keeps that claim in a thread-local slot
 * for the guard to read.
 */
#include "core/shown_user.h"

namespace qalix {

namespace {
thread_local ShownUser shown_user_of_this_thread;
}  // namespace

std::optional<ShownUser> ShownUser::parse(std::string_view text) {
  // Eighteen nines still fit in 64 bits, so the multiplication below cannot overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t id = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + (c - '0');
  }
  return ShownUser(id);
}

// Keeping the earlier claim lets scopes nest, each restoring what it found.
ShownUserScope::ShownUserScope(ShownUser claim) : previous_(shown_user_of_this_thread) {
  shown_user_of_this_thread = claim;
}

ShownUserScope::~ShownUserScope() { shown_user_of_this_thread = previous_; }

ShownUser ShownUserScope::current() { return shown_user_of_this_thread; }

}  // namespace qalix
