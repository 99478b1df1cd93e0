// The loopback bridge: the embedded front end and the commands over HTTP on
// 127.0.0.1, for running the program in an ordinary browser (qalix --serve).
//
//   GET  /<asset>[?token=T]   the front end; a right token sets the cookie
//   POST /ipc/<command>       the argument object as body; answers 200 with
//                             the result, 400 with the ApiError (JSON) or an
//                             argument refusal (text), 404 for a name that
//                             is not routed
//
// Every request must name the bridge itself in Host (127.0.0.1 or localhost
// with the bridge's port) and, when it carries an Origin, come from the
// bridge's own origin (403 otherwise). A command call must carry the token
// made at start, as "Authorization: Bearer T" or as the HttpOnly,
// SameSite=Strict cookie the page received (401 otherwise), compared in
// constant time.
//
// Limits: a request head of 32 KiB and 100 headers (431), a body of 16 MiB
// (413, refused from its Content-Length unread); a request must arrive whole
// within 10 s of its first byte and a kept-alive connection may idle 60 s,
// else it is closed. Of 128 connections at most, the one that has waited
// longest without a command running makes room for a newcomer, so idle or
// trickling clients never lock the page out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/state.h"

namespace qalix::shell {

class Bridge {
 public:
  // Listens on 127.0.0.1:`port` (0: a free port) and makes a fresh token.
  // Commands run with `state`, which must outlive the bridge.
  static Result<std::unique_ptr<Bridge>> listen(AppState& state, std::uint16_t port);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  std::uint16_t port() const;
  // 32 random bytes in lower-case hex.
  const std::string& token() const;
  // "http://127.0.0.1:<port>/?token=<token>": the address to open.
  std::string url() const;

  // Serves on the calling thread until SIGINT or SIGTERM arrives or stop()
  // is called; then closes every connection. Commands still running finish
  // on the command threads; their answers are dropped.
  void run();
  // Ends run() from any thread.
  void stop();

 private:
  struct Impl;
  explicit Bridge(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qalix::shell
