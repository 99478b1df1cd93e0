// A running back end for tests: a fresh data directory under a temporary
// XDG_DATA_HOME, the real start-up routine, a clock the test sets, and
// commands called by name through the real router, as the front end calls
// them.
//
//   class SalesTest : public qalix::test::HarnessTest {};
//   TEST_F(SalesTest, SomethingHolds) {
//     h.set_clock("2026-10-09T08:15:00.000Z");
//     auto r = h.call("login", {{"userId", 1}, {"secret", "1234"}});
//     ASSERT_TRUE(r.ok()) << r;
//     EXPECT_EQ(r.body["name"], "Admin");
//     auto bad = h.call("logout", {});
//     EXPECT_EQ(bad.code(), "not_authenticated");
//   }
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "commands/registry/command.h"
#include "commands/registry/router.h"
#include "core/shown_user.h"
#include "core/state.h"
#include "core/time.h"
#include "core/wire.h"
#include "core_fixture.h"  // test::at
#include "test_tx.h"

namespace qalix::test {

using json = wire::json;

// The answer of one call.
struct Answer {
  commands::registry::Outcome::Kind kind = commands::registry::Outcome::Kind::Ok;
  json body;         // Ok: the result; Rejected: {"code", "messageKey"}; BadArgs: the text as a JSON string
  std::string text;  // the answer exactly as the front end receives it

  bool ok() const { return kind == commands::registry::Outcome::Kind::Ok; }
  bool rejected() const { return kind == commands::registry::Outcome::Kind::Rejected; }
  bool bad_args() const { return kind == commands::registry::Outcome::Kind::BadArgs; }
  // The ApiError's code and message key; empty unless rejected().
  std::string code() const;
  std::string message_key() const;
  // The refusal's detail key and the names its text shows; empty (an empty
  // object) for any other answer, so a table row that gets an answer it did
  // not expect fails alone and the rows after it still run.
  std::string detail_key() const;
  json detail_values() const;
};
std::ostream& operator<<(std::ostream& os, const Answer& a);

// What the backups folder holds when the harness first starts.
enum class FirstBackup {
  // Today's automatic backup, as the first start at the harness's clock
  // writes it on the same first database, copied in; the start finds today's
  // backup taken and writes none. For every test that is not about backups.
  taken,
  // Nothing: the first start writes and checks its own.
  written_at_start,
};

// One running back end. Not copyable; one per test.
class Harness {
 public:
  // Makes a temporary XDG_DATA_HOME, resolves the data directory under it
  // and runs start_up (which moves the clock mark to the real time). Then
  // every command reads the harness clock, fixed at
  // 2026-10-09T08:15:00.000Z until the test sets it. Fails the test when start-up fails. The new database
  // is a copy of one migrated once per test process (start_up then finds it
  // at the current version), which keeps a harness cheap to make; so does
  // the start-up backup copied in (see FirstBackup).
  explicit Harness(FirstBackup first_backup = FirstBackup::taken);
  // Removes the temporary folder.
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  AppState& state() { return *state_; }
  // $XDG_DATA_HOME/com.qalix.pos: the folder of zuq.db.
  const std::filesystem::path& data_dir() const { return data_dir_; }
  // The temporary XDG_DATA_HOME (removed at the end), for other scratch files.
  const std::filesystem::path& root() const { return root_; }

  // The instant every command reads from now on.
  void set_clock(TimePoint t);
  // Same, from "2026-10-09T08:15:00.000Z"-style text (fails the test if unreadable).
  void set_clock(std::string_view rfc3339);
  void advance(std::chrono::milliseconds d);
  TimePoint now() const;

  // Calls a command through the real router and waits for its answer.
  // An unknown name answers BadArgs-kind with "Command {} not found".
  Answer call(std::string_view name, const json& args = json::object());
  // Same, with the argument object as raw text (for malformed bodies).
  Answer call_text(std::string_view name, std::string args_text);
  // Calls a command as a page that shows `shown` calls it (the claim every
  // call of the page carries, core/shown_user.h).
  Answer call_shown(ShownUser shown, std::string_view name, const json& args = json::object());

  // Runs SQL statements straight on the database (test set-up the commands
  // cannot make); fails the test when they fail.
  void exec(const std::string& sql);

  // Every row of the query, its columns as text ("NULL" for none) each ended
  // by "|", one line a row: for comparing table contents before and after.
  std::string rows(const std::string& sql);

  // Every row of every table, each table under its name: to show that a
  // refused write left the database as it was (a write refused inside its
  // transaction changes rows and rolls them back).
  std::string all_rows();

  // Ends the state and runs start_up again on the same data directory
  // (a restart of the program); commands keep the harness clock.
  void restart();

 private:
  Answer call_routed(std::string_view name, std::string args_text, ShownUser shown);

  std::filesystem::path root_;
  std::filesystem::path data_dir_;
  std::unique_ptr<AppState> state_;
  std::shared_ptr<TimePoint> now_;
};

// A gtest fixture with one harness `h`.
class HarnessTest : public ::testing::Test {
 protected:
  explicit HarnessTest(FirstBackup first_backup = FirstBackup::taken) : h(first_backup) {}
  Harness h;
};

}  // namespace qalix::test
