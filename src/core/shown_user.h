// The user a calling page shows as signed in.
//
// The program has one signed-in user, and a browser may show the page in
// several tabs. A tab that has not yet followed a sign-in or a lock made in
// another tab still shows the user it had; were its calls to run as the
// session's user, its bill would be booked to somebody it does not show. So
// every call of the page names the user it shows (the window's channel and
// the loopback bridge read it from the request header kShownUserHeader), and
// the session guard refuses a call whose shown user is not the session's
// user with "session_changed": nothing is done, and the page reads the
// status again and follows it. Calls that need no session (the status,
// sign-in, set-up) are not held to it. A caller that names nobody at all (a
// test, a tool speaking to the bridge) makes no claim and is not checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qalix {

// The request header that carries the claim: the shown user's id in
// decimal, or "0" while the page shows nobody (the sign-in screen, set-up).
inline constexpr std::string_view kShownUserHeader = "Qalix-Shown-User";

class ShownUser {
 public:
  // No claim: the caller is not held to a user.
  ShownUser() = default;

  // The claim in the header's text: decimal digits only (at most 18, so it
  // fits), "0" for nobody. None for any other text.
  static std::optional<ShownUser> parse(std::string_view text);
  static ShownUser user(std::int64_t id) { return ShownUser(id); }
  static ShownUser nobody() { return ShownUser(0); }

  // Whether a call with this claim may act as the signed-in user `id`.
  bool allows(std::int64_t id) const { return !id_ || *id_ == id; }
  bool claims() const { return id_.has_value(); }

 private:
  explicit ShownUser(std::int64_t id) : id_(id) {}
  std::optional<std::int64_t> id_;
};

// The claim of the command running on this thread, for the length of the
// scope. The router's task runs one command from start to end on one worker
// thread, so the session guard, which runs inside it, reads the claim of the
// call it serves with current(); outside any scope there is no claim.
class ShownUserScope {
 public:
  explicit ShownUserScope(ShownUser claim);
  ~ShownUserScope();
  ShownUserScope(const ShownUserScope&) = delete;
  ShownUserScope& operator=(const ShownUserScope&) = delete;

  static ShownUser current();

 private:
  ShownUser previous_;
};

}  // namespace qalix
