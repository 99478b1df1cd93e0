// The one way a command writes: take the database lock, open one
// "BEGIN IMMEDIATE" transaction, pass the write gate (the clock guard), run
// the command's work, and commit only when the work succeeded. Any error
// returned by the work rolls the whole transaction back; nothing is answered
// before COMMIT and nothing is written after it.
//
//   return in_write_tx(state, now, [&](db::Connection& conn) -> Result<std::vector<Brand>> {
//     ...change rows, append the audit entry...
//     return load_brands(conn);
//   });
//
// A write transaction cannot be opened any other way (see WriteTxKey in
// core/state.h for the few exceptions outside commands).
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/error.h"
#include "core/log.h"
#include "core/state.h"
#include "core/time.h"
#include "db/connection.h"
#include "services/clock_guard.h"

namespace qalix::commands::registry {

// Holds the key for the helpers below; nothing else in commands may.
struct WriteTxOpener {
  template <typename Work>
  static auto run(AppState& state, Work&& work) -> std::invoke_result_t<Work, db::Connection&> {
    auto db = state.db.lock();
    auto& conn = db.conn();
    auto tx = QX_TRY(WriteTx::begin(conn, WriteTxKey{}));
    auto result = std::forward<Work>(work)(conn);
    if (!result) return result;
    QX_CHECK(tx.commit());
    return result;
  }

  template <typename Work, typename Finish, typename Undo>
  static auto run_then(AppState& state, Work&& work, Finish&& finish, Undo&& undo)
      -> std::invoke_result_t<Work, db::Connection&> {
    auto db = state.db.lock();
    auto& conn = db.conn();
    auto result = [&]() -> std::invoke_result_t<Work, db::Connection&> {
      auto tx = QX_TRY(WriteTx::begin(conn, WriteTxKey{}));
      auto done = std::forward<Work>(work)(conn);
      if (!done) return done;
      QX_CHECK(tx.commit());
      return done;
    }();
    if (!result) return result;
    Status finished = std::forward<Finish>(finish)(*result);
    if (finished) return result;
    auto tx = QX_TRY(WriteTx::begin(conn, WriteTxKey{}));
    QX_CHECK(std::forward<Undo>(undo)(conn, *result));
    QX_CHECK(tx.commit());
    return std::move(finished).error();
  }

  template <typename Work>
  static auto dry_run(AppState& state, Work&& work) -> std::invoke_result_t<Work, db::Connection&> {
    auto db = state.db.lock();
    auto& conn = db.conn();
    auto tx = QX_TRY(WriteTx::begin(conn, WriteTxKey{}));
    auto result = std::forward<Work>(work)(conn);
    tx.rollback();
    return result;
  }
};

// The write without the write gate, for the commands that must still work
// while the clock waits for confirmation: sign-in and its bookkeeping
// (logout, own secret, font size, admin recovery), the administrator's user
// management, the shop's set-up and settings saves (business modules,
// industry, shop profile, invoice, regional and backup settings, the restore
// request), the clock confirmation itself, parking and taking back a held
// bill, and the stock recount. docs/architecture.md lists each with its
// reason. Every other write uses in_write_tx, a switchable feature's too (its
// service checks the module).
template <typename Work>
auto in_settings_tx(AppState& state, Work&& work) -> std::invoke_result_t<Work, db::Connection&> {
  return WriteTxOpener::run(state, std::forward<Work>(work));
}

// Runs `work(conn)` inside a write transaction at `now`, behind the write
// gate; returns its result after a successful commit. `work` must return a
// Result<T> or a Status.
template <typename Work>
auto in_write_tx(AppState& state, TimePoint now, Work&& work) -> std::invoke_result_t<Work, db::Connection&> {
  return WriteTxOpener::run(state, [&](db::Connection& conn) -> std::invoke_result_t<Work, db::Connection&> {
    QX_CHECK(services::clock_guard::require_writable(conn, now));
    return std::forward<Work>(work)(conn);
  });
}

// A write that is complete only after a step outside the database which can
// run only after COMMIT (a file renamed into place). `work` runs as in
// in_write_tx; after its COMMIT, still under the lock, `finish(value)` runs.
// When that fails, `undo(conn, value)` takes the write back in a second
// transaction with its own audit entry, without the write gate (the write
// passed it a moment ago, and its undo must not wait on the clock), and the
// error of `finish` is answered, or the undo's own when it fails too. `finish`
// must not touch the database.
template <typename Work, typename Finish, typename Undo>
auto in_write_tx_then(AppState& state, TimePoint now, Work&& work, Finish&& finish, Undo&& undo)
    -> std::invoke_result_t<Work, db::Connection&> {
  return WriteTxOpener::run_then(
      state,
      [&](db::Connection& conn) -> std::invoke_result_t<Work, db::Connection&> {
        QX_CHECK(services::clock_guard::require_writable(conn, now));
        return std::forward<Work>(work)(conn);
      },
      std::forward<Finish>(finish), std::forward<Undo>(undo));
}

// Upkeep before a read (the recurring copies due, the reminder schedule): the
// `work(conn) -> Status` runs as in_write_tx, in a short transaction of its
// own. Best effort: a refused clock, a busy database or a fault rolls it
// back and is only logged, as a warning under `log_target` reading "`what`:
// <error>", and the caller reads on, seeing the rows as last written.
template <typename Work>
void best_effort_write(AppState& state, TimePoint now, std::string_view log_target, std::string_view what,
                       Work&& work) {
  Status done = in_write_tx(state, now, std::forward<Work>(work));
  if (!done) log::warn(log_target, std::string(what) + ": " + done.error().text());
}

// A preview: `work` runs inside a write transaction, so no other command sees
// the rows it changes for a moment, and everything is rolled back after it,
// success or not (a commit would write the restored pages out again and wait
// for the disk). No write gate: nothing stays.
template <typename Work>
auto in_dry_run_tx(AppState& state, Work&& work) -> std::invoke_result_t<Work, db::Connection&> {
  return WriteTxOpener::dry_run(state, std::forward<Work>(work));
}

// A value, or a refusal whose own changes must stay (a raised failure count,
// a lock, the "login_failed" entry).
template <typename T>
using Refusable = std::variant<T, AppError>;

// in_settings_tx for checks of a secret: `work` answers Result<Refusable<T>>.
// A refusal is committed and then answered; an error of the Result itself
// rolls back as usual.
template <typename T, typename Work>
Result<T> in_settings_tx_keeping_refusal(AppState& state, Work&& work) {
  auto outcome = QX_TRY(in_settings_tx(state, std::forward<Work>(work)));
  if (auto* refusal = std::get_if<AppError>(&outcome)) return std::move(*refusal);
  return std::get<T>(std::move(outcome));
}

}  // namespace qalix::commands::registry
