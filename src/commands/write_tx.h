// The common shape of a write command: take the database lock, open one
// "BEGIN IMMEDIATE" transaction, pass the write gate (the clock guard), run
// the command's work, and commit only when the work succeeded. Any error
// returned by the work rolls the whole transaction back.
//
//   return in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<Brand>> {
//     ...change rows, append the audit entry...
//     return load_brands(conn);
//   });
#pragma once

#include <type_traits>
#include <utility>

#include "core/error.h"
#include "core/state.h"
#include "core/time.h"
#include "db/connection.h"
#include "services/clock_guard.h"

namespace qalix::commands {

// Runs `work(conn)` inside a write transaction at `now`; returns its result
// after a successful commit. `work` must return a Result<T> or a Status.
template <typename Work>
auto in_write_tx(AppState& state, TimePoint now, Work&& work) -> std::invoke_result_t<Work, db::Connection&> {
  auto db = state.db.lock();
  auto& conn = db.conn();
  auto tx = QX_TRY(WriteTx::begin(conn));
  QX_CHECK(services::require_writable(conn, now));
  auto result = std::forward<Work>(work)(conn);
  if (!result) return result;
  QX_CHECK(tx.commit());
  return result;
}

// The shop's settings writes (business modules, industry) must still work
// while the clock lock of the write gate is on, so the administrator can fix
// the shop's set-up: the same transaction as in_write_tx without the gate.
template <typename Work>
auto in_settings_tx(AppState& state, Work&& work) -> std::invoke_result_t<Work, db::Connection&> {
  auto db = state.db.lock();
  auto& conn = db.conn();
  auto tx = QX_TRY(WriteTx::begin(conn));
  auto result = std::forward<Work>(work)(conn);
  if (!result) return result;
  QX_CHECK(tx.commit());
  return result;
}

}  // namespace qalix::commands
