// What the window's page may ask of the window shell, and the cells of the
// state the shell fills at set-up.
#include <gtest/gtest.h>

#include "core/shell_grants.h"
#include "core/state.h"

namespace qalix {
namespace {

using shell_grants::ShellOp;

// A grant needs the exact name: a trailing space or capital letters are enough to lose it. The
// ungranted rows guard against widening a grant to a whole plugin, since dialog, process and
// opener appear with both granted and refused operations.
TEST(ShellGrants, OnlyTheFourOperationsThePageCallsAreGranted) {
  struct Case {
    const char* name;
    std::optional<ShellOp> op;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"plugin:dialog|open", ShellOp::DialogOpen},
           {"plugin:dialog|save", ShellOp::DialogSave},
           {"plugin:process|restart", ShellOp::Restart},
           {"plugin:opener|open_url", ShellOp::OpenUrl},
           {"plugin:dialog|message", std::nullopt},
           {"plugin:window|close", std::nullopt},
           {"plugin:window|set_title", std::nullopt},
           {"plugin:webview|print", std::nullopt},
           {"plugin:process|exit", std::nullopt},
           {"plugin:opener|open_path", std::nullopt},
           {"plugin:opener|reveal_item_in_dir", std::nullopt},
           {"plugin:log|log", std::nullopt},
           {"plugin:dialog|open ", std::nullopt},
           {"plugin:DIALOG|open", std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    // Being a shell call and being granted are separate answers. Refused names are still
    // recognised as shell calls, so nullopt means refusal and not that the name belongs to the
    // application's own commands.
    EXPECT_TRUE(shell_grants::is_shell_call(c.name));
    EXPECT_EQ(shell_grants::granted_op(c.name), c.op);
  }
  EXPECT_FALSE(shell_grants::is_shell_call("app_status"));
  EXPECT_FALSE(shell_grants::granted_op("app_status"));
}

TEST(ShellGrants, TheUrlOpenerReachesOnlyTheMakersSite) {
  // The addresses are built from the constant, so the table follows it if the site changes.
  const std::string root(shell_grants::kVendorSite);
  struct Case {
    std::string url;
    bool allowed;
  };
  // The refused variants of the root keep its text as a prefix but change its meaning: a longer
  // host name, the root as user information before @, or another port. Dropping the s of https
  // gives the plain http address. Spaces and line breaks are refused even under the right host.
  for (const auto& c : std::initializer_list<Case>{
           {root, true},
           {root + "/", true},
           {root + "/pricing?x=1#top", true},
           {root + "/a/b/c", true},
           {"mailto:info@qalix.pk", false},
           {"tel:+923001234567", false},
           {"https://example.com", false},
           {root + ".evil.example/", false},
           {root + "@evil.example/", false},
           {root + ":8443/", false},
           {"http" + root.substr(5), false},
           {"file:///etc/passwd", false},
           {root + "/a b", false},
           {root + "/\nx", false},
           {"", false},
       }) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(shell_grants::url_in_scope(c.url), c.allowed);
  }
}

// The view, the loaded page and the origin must all be right. The refused rows each spoil one of
// the three, so no check can be dropped on the strength of the other two.
TEST(ShellGrants, CallsAreTakenOnlyFromTheMainWindowsOwnPage) {
  struct Case {
    bool main_view;
    const char* page;
    // A pointer keeps a missing origin (nullptr) apart from the text "null", which browsers send
    // for a sandboxed frame.
    const char* origin;
    bool taken;
  };
  for (const auto& c : std::initializer_list<Case>{
           {true, "qalix://localhost/", "qalix://localhost", true},
           {true, "qalix://localhost/#/pos", "qalix://localhost", true},
           {false, "qalix://localhost/", "qalix://localhost", false},            // another view
           {true, "qalix://localhost/", "https://evil.example", false},        // another origin
           {true, "qalix://localhost/", "null", false},                        // sandboxed frame
           {true, "qalix://localhost/", nullptr, false},                       // no origin given
           {true, "qalix://localhost.evil/", "qalix://localhost", false},      // look-alike page
           {true, "https://evil.example/", "qalix://localhost", false},        // navigated away
           {true, nullptr, "qalix://localhost", false},                        // nothing loaded
           {true, "qalix://localhost/", "qalix://localhost:1", false},
       }) {
    // Building a std::string from a null pointer is undefined, so missing values are shown as a
    // dash.
    SCOPED_TRACE(std::string(c.page ? c.page : "-") + " / " + (c.origin ? c.origin : "-"));
    EXPECT_EQ(shell_grants::call_from_own_page(c.main_view, c.page, c.origin), c.taken);
  }
  // The page root counts without its trailing slash, but the host must end there: one more letter
  // makes it another host.
  EXPECT_TRUE(shell_grants::is_own_page("qalix://localhost"));
  EXPECT_FALSE(shell_grants::is_own_page("qalix://localhostx/"));
}

// A star also matches nothing at all, and the pattern must cover the whole text: "a*c" fails on
// "abcd" because the d is left over.
TEST(ShellGrants, GlobStarMatchesAnyRun) {
  EXPECT_TRUE(shell_grants::glob_match("a*", "a"));
  EXPECT_TRUE(shell_grants::glob_match("a*c", "abbbc"));
  EXPECT_TRUE(shell_grants::glob_match("*b*", "abc"));
  EXPECT_FALSE(shell_grants::glob_match("a*c", "abcd"));
  EXPECT_FALSE(shell_grants::glob_match("abc", "ab"));
}

// Each cell is set at most once: the first store holds and a second is
// refused.
TEST(ShellCells, AreSetOnceAndKeepTheFirstValue) {
  ShellCells cells;
  ASSERT_EQ(cells.print_main_window(), nullptr);
  // The first action returns an error and the second would succeed, so running the stored action
  // shows which of the two was kept. The refused store is reported through its false result.
  EXPECT_TRUE(cells.set_print_main_window([]() -> Status { return AppError::internal("main window not found"); }));
  EXPECT_FALSE(cells.set_print_main_window([]() -> Status { return {}; }));
  const ShellCells::PrintAction* print = cells.print_main_window();
  ASSERT_NE(print, nullptr);
  auto r = (*print)();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().detail(), "main window not found");

  EXPECT_FALSE(cells.log_dir());
  EXPECT_TRUE(cells.set_log_dir("/tmp/a"));
  EXPECT_FALSE(cells.set_log_dir("/tmp/b"));
  EXPECT_EQ(cells.log_dir(), std::filesystem::path("/tmp/a"));
}

}  // namespace
}  // namespace qalix
