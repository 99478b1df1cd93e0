// Where a file a person names may be written: every command that writes such
// a file refuses the program's own files and folders (also reached through
// "..", a link, a relative path or a path cut short by a NUL) with
// "errors.exportFailed", and then nothing in the data folder has changed. The
// folder written is the folder checked: a link flipped after the check sends
// nothing into the program's folders. Each writer removes what killed writes
// left in its folder under a temporary name, and nothing else.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "app/startup.h"
#include "bridge_process.h"
#include "commands/backup.h"
#include "core/csv.h"
#include "core/export_target.h"
#include "core/ulid.h"
#include "services/auto_backup.h"
#include "shop/shop_builder.h"
#include "file_tree.h"
#include "stock_fixture.h"

namespace qalix::test {
namespace {

namespace fs = std::filesystem;

class ExportTargetTest : public StockTest {
 protected:
  void SetUp() override {
    StockTest::SetUp();
    if (!h.state().shell.log_dir()) h.state().shell.set_log_dir(h.root() / "logs");
    logs = *h.state().shell.log_dir();
    fs::create_directories(logs);
    std::ofstream(logs / "zuq.log") << "log line\n";
    data = h.data_dir();
    fs::create_directories(data / "backups");
    fs::create_directories(data / "inside");
    out = h.root() / "out";
    fs::create_directories(out);
    // Ways round the rule: a link to the database, a link to the data folder.
    fs::create_symlink(data / "zuq.db", out / "link.csv");
    fs::create_directory_symlink(data, out / "data-link");

    const auto v = add_product({.name = "Oil 4L", .code = "OIL-4", .reorder_point_milli = 5000});
    receive(v, main_wh, 2000);
    variant = v;
  }

  // One command that writes a file or into a folder, called with `target`.
  struct Writer {
    const char* name;
    bool folder;  // the argument names a folder that files are made in
    std::function<json(const std::string&)> args;
  };

  std::vector<Writer> writers() {
    const json labels = {{"title", "Sales"},
                         {"subtitle", ""},
                         {"total", "Total"},
                         {"headers", {"Date", "Bill", "Customer", "Items", "Discount", "Tax", "Total", "Paid",
                                      "Credit", "By"}}};
    const json report_filter = {{"dateFrom", "2026-10-01"}, {"dateTo", "2026-10-09"}};
    const json due_filter = {{"kind", "service_due"}, {"area", ""}, {"q", ""}, {"includeDismissed", false}};
    const json transfer = {{"fromWarehouseId", nullptr},
                           {"lines", {{{"variantId", variant}, {"batchId", nullptr}, {"qtyMilli", 1000}}}},
                           {"notes", ""}};
    return {
        {"export_customers", false, [](const std::string& p) { return json{{"path", p}}; }},
        {"export_products", false, [](const std::string& p) { return json{{"path", p}}; }},
        {"export_reorder", false, [](const std::string& p) { return json{{"supplierId", nullptr}, {"path", p}}; }},
        {"export_due", false,
         [=](const std::string& p) {
           return json{{"filter", due_filter},
                       {"headers", {"Customer", "Phone", "Area", "Reg", "Vehicle", "Due", "Km", "Outcome"}},
                       {"path", p}};
         }},
        {"export_report", false,
         [=](const std::string& p) {
           return json{{"id", "sales"}, {"filter", report_filter}, {"format", "csv"}, {"labels", labels}, {"path", p}};
         }},
        {"export_report", false,
         [=](const std::string& p) {
           return json{{"id", "sales"}, {"filter", report_filter}, {"format", "xlsx"}, {"labels", labels}, {"path", p}};
         }},
        {"export_branch_transfer", false,
         [=](const std::string& p) { return json{{"branch", "North"}, {"input", transfer}, {"path", p}}; }},
        {"backup_to_folder", true, [](const std::string& p) { return json{{"folder", p}}; }},
        {"export_support_bundle", true, [](const std::string& p) { return json{{"folder", p}}; }},
        {"save_backup_settings", true,
         [](const std::string& p) { return json{{"input", {{"autoBackupEnabled", true}, {"backupFolder", p}}}}; }},
    };
  }

  // The entries directly in `dir`, by name.
  static std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }

  // Points the link `link` at `to`, in one step.
  static void point(const fs::path& link, const fs::path& to) {
    const fs::path next = link.string() + ".next";
    std::error_code ec;
    fs::remove(next, ec);
    fs::create_directory_symlink(to, next);
    fs::rename(next, link);
  }

  // A temporary name with this program's mark.
  static std::string temp_name_of(const std::string& final_name) { return final_name + ".qalix-tmp-" + new_ulid(); }

  fs::path data, logs, out;
  std::int64_t variant = 0;
};

// The check on the name and the write are apart in time: a link that points
// elsewhere by the time the folder is opened is caught on the opened folder,
// however deep the program's folder lies above it.
TEST_F(ExportTargetTest, AFolderIsCheckedAgainOnceOpened) {
  fs::create_directories(out / "safe");
  const fs::path flip = out / "flip";
  const auto data_before = files_below(data);
  const auto logs_before = files_below(logs);
  for (const fs::path& dest : {data, data / "backups", logs, data / "inside"}) {
    SCOPED_TRACE(dest.string());
    point(flip, out / "safe");
    auto file = ExportTarget::file(h.state(), (flip / "zuq.db").string());
    auto folder = ExportTarget::folder(h.state(), flip.string());
    ASSERT_TRUE(file.ok() && folder.ok());
    point(flip, dest);
    const auto written = write_csv_file(*file, {"a"}, {{"1"}});
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().text(), AppError::validation("errors.exportFailed").text());
    const auto opened = folder->open();
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().text(), AppError::validation("errors.exportFailed").text());
    EXPECT_EQ(files_below(data), data_before);
    EXPECT_EQ(files_below(logs), logs_before);
    // Pointed back, the same target writes where it was checked.
    point(flip, out / "safe");
    ASSERT_TRUE(write_csv_file(*file, {"a"}, {{"1"}}).ok());
    EXPECT_TRUE(fs::is_regular_file(out / "safe" / "zuq.db"));
    fs::remove(out / "safe" / "zuq.db");
  }
}

// A thread flips a folder link between a safe folder and each of the
// program's folders while every writer runs again and again through it:
// nothing lands in the program's folders and no temporary file stays
// anywhere. How many writes land while the link flips depends on the
// machine's speed (on a slow one, none may); so after each writer's race the
// flipper rests on the safe folder, and then every write lands there.
TEST_F(ExportTargetTest, AFolderLinkFlippedDuringExportsSendsNothingIntoTheProgramsFolders) {
  constexpr int kRuns = 300;
  constexpr int kRestingRuns = 3;
  receive(variant, main_wh, (kRuns + kRestingRuns) * 1000);
  const fs::path safe = out / "safe", flip = out / "flip";
  fs::create_directories(safe);
  point(flip, safe);
  const auto data_names = names_in(data);
  const auto backups_before = files_below(data / "backups");
  const auto logs_before = files_below(logs);

  std::atomic<bool> stop{false}, rest{false}, resting{false};
  std::thread flipper([&] {
    const fs::path places[] = {data, safe, data / "backups", safe, logs, safe, data / "inside", safe};
    for (std::size_t i = 0; !stop; ++i) {
      if (rest) {
        point(flip, safe);
        resting = true;
        while (rest && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        resting = false;
        continue;
      }
      point(flip, places[i % std::size(places)]);
    }
  });
  for (const auto& w : writers()) {
    if (std::string_view(w.name) == "save_backup_settings") continue;  // stores a name, writes no file
    SCOPED_TRACE(w.name);
    const std::string target = (w.folder ? flip : flip / "zuq.db").string();
    auto take_what_landed = [&] {
      int landed = 0;
      for (const auto& name : names_in(safe)) {
        EXPECT_FALSE(is_export_temp_name(name)) << name;
        fs::remove_all(safe / name);
        ++landed;
      }
      return landed;
    };
    for (int run = 0; run < kRuns; ++run) {
      const auto a = h.call(w.name, w.args(target));
      if (!a.ok()) {
        ASSERT_EQ(a.message_key(), "errors.exportFailed") << a;
      }
      ASSERT_EQ(take_what_landed(), a.ok() ? 1 : 0);
    }
    rest = true;
    while (!resting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int run = 0; run < kRestingRuns; ++run) {
      const auto a = h.call(w.name, w.args(target));
      ASSERT_TRUE(a.ok()) << a;
      ASSERT_EQ(take_what_landed(), 1);
    }
    rest = false;
  }
  stop = true;
  flipper.join();
  point(flip, safe);

  EXPECT_EQ(names_in(data), data_names);
  EXPECT_EQ(files_below(data / "backups"), backups_before);
  EXPECT_TRUE(fs::is_empty(data / "inside"));
  EXPECT_EQ(files_below(logs), logs_before);
  EXPECT_EQ(h.call("check_integrity").body["databaseOk"], true);
}

// What a killed write left under a temporary name goes at the next write to
// that folder, by every writer: a file with this program's mark, and a folder
// with that mark in its name and the program's mark file inside. Nothing
// else: a person's file or folder named like a temporary file (of another
// program, or of an earlier version of this one), a marked name that is a
// folder without the mark file, and names that only look alike all stay as
// they were.
TEST_F(ExportTargetTest, EachWriterRemovesTheLeftoversOfItsFolder) {
  const fs::path usb = out / "usb";
  fs::create_directories(usb);
  const std::vector<std::string> decoys = {"notes.tmp-123",
                                           "a.csv.qalix-tmp-" + new_ulid() + "x",
                                           "a.csv.qalix-tmp-" + new_ulid().substr(1),
                                           ".qalix-tmp-" + new_ulid(),
                                           ".a.csv.part",
                                           "thesis.docx.tmp-" + new_ulid()};
  for (const auto& d : decoys) std::ofstream(usb / d) << "mine";
  // Folders of the person's: one named as this program's earlier versions
  // named theirs, one with this program's mark in its name but not its mark
  // file.
  const std::vector<std::string> decoy_folders = {"chapters.tmp-" + new_ulid(), temp_name_of("drafts")};
  for (const auto& d : decoy_folders) {
    fs::create_directories(usb / d);
    std::ofstream(usb / d / "chapter-1.docx") << "mine";
  }
  const auto before = files_below(usb);
  int n = 0;
  for (const auto& w : writers()) {
    if (std::string_view(w.name) == "save_backup_settings") continue;
    SCOPED_TRACE(w.name);
    const std::string stale_file = temp_name_of("t.json"), stale_folder = temp_name_of("zuq-support-x");
    std::ofstream(usb / stale_file) << "{}";
    fs::create_directories(usb / stale_folder);
    std::ofstream(usb / stale_folder / ".qalix-unfinished");
    std::ofstream(usb / stale_folder / "zuq.log") << "half";
    const auto a = h.call(w.name, w.args((w.folder ? usb : usb / ("file-" + std::to_string(++n))).string()));
    ASSERT_TRUE(a.ok()) << a;
    EXPECT_FALSE(fs::exists(usb / stale_file));
    EXPECT_FALSE(fs::exists(usb / stale_folder));
    for (const auto& [path, what] : before) EXPECT_EQ(files_below(usb)[path], what) << path;
    for (const auto& name : names_in(usb))
      if (!fs::is_directory(usb / name)) {
        EXPECT_FALSE(is_export_temp_name(name)) << name;
      }
  }
}

// A write under way keeps its temporary file through another writer's sweep
// of the same folder, and removes it itself when it is not placed.
TEST_F(ExportTargetTest, AWriteUnderWayKeepsItsTemporaryFile) {
  auto target = ExportTarget::file(h.state(), (out / "list.csv").string());
  ASSERT_TRUE(target.ok());
  fs::path temp;
  {
    auto folder = target->open();
    ASSERT_TRUE(folder.ok());
    auto file = folder->begin_file();
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file->write("half").ok());
    temp = file->temp_path();
    EXPECT_TRUE(is_export_temp_of(temp.filename().string(), "list.csv"));
    ASSERT_TRUE(write_csv_file(*target, {"a"}, {{"1"}}).ok());
    EXPECT_TRUE(fs::exists(temp));
  }
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(names_in(out), (std::set<std::string>{"data-link", "link.csv", "list.csv"}));
}

TEST_F(ExportTargetTest, TheProgramsOwnFilesAndFoldersAreRefusedEverywhere) {
  const std::string nul_cut = (out / "cut.csv").string() + std::string(1, '\0') + "x";
  // Refused for every command, file or folder.
  const std::vector<std::pair<std::string, std::string>> both = {
      {"the database", (data / "zuq.db").string()},
      {"its -wal", (data / "zuq.db-wal").string()},
      {"its -shm", (data / "zuq.db-shm").string()},
      {"its journal", (data / "zuq.db-journal").string()},
      {"a new file in the data folder", (data / "new.csv").string()},
      {"the data folder", data.string()},
      {"a folder inside the data folder", (data / "inside").string()},
      {"a file in the backups folder", (data / "backups" / "zuq-2026.db").string()},
      {"the backups folder", (data / "backups").string()},
      {"a file in the log folder", (logs / "zuq.log").string()},
      {"the log folder", logs.string()},
      {"a relative path", "out.csv"},
      {"a relative folder", "."},
      {"the database by ..", (out / ".." / data.lexically_relative(h.root()) / "zuq.db").string()},
      {"the data folder by ..", (out / "sub" / ".." / ".." / data.lexically_relative(h.root())).string()},
      {"a link to the database", (out / "link.csv").string()},
      {"a file under a link to the data folder", (out / "data-link" / "zuq.db").string()},
      {"a link to the data folder", (out / "data-link").string()},
      {"a path with a NUL", nul_cut},
  };
  const auto before = files_below(data);
  const auto audits = h.rows("SELECT COUNT(*) FROM audit_log");
  for (const auto& w : writers()) {
    auto cases = both;
    if (!w.folder) cases.emplace_back("a folder", out.string());
    for (const auto& [what, target] : cases) {
      SCOPED_TRACE(std::string(w.name) + ": " + what);
      const auto a = h.call(w.name, w.args(target));
      EXPECT_EQ(a.message_key(), "errors.exportFailed") << a;
      EXPECT_EQ(files_below(data), before);
    }
  }
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM audit_log"), audits);
  EXPECT_FALSE(fs::exists(out / "cut.csv"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "out.csv"));
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM stock_transfers"), "0|\n");
  EXPECT_EQ(level(variant, main_wh), 2000);
}

TEST_F(ExportTargetTest, AGoodAbsolutePathStillWorks) {
  fs::create_directories(out / "usb");
  int n = 0;
  for (const auto& w : writers()) {
    SCOPED_TRACE(w.name);
    const fs::path target = w.folder ? out / "usb" : out / ("file-" + std::to_string(++n));
    const auto a = h.call(w.name, w.args(target.string()));
    ASSERT_TRUE(a.ok()) << a;
    if (!w.folder) {
      EXPECT_TRUE(fs::is_regular_file(target));
    }
  }
  // Reached through ".." the same folder is just as good.
  const auto again = h.call("export_customers", {{"path", (out / "usb" / ".." / "again.csv").string()}});
  ASSERT_TRUE(again.ok()) << again;
  EXPECT_TRUE(fs::is_regular_file(out / "again.csv"));
  bool backup = false, support = false;
  for (const auto& e : fs::directory_iterator(out / "usb")) {
    const auto name = e.path().filename().string();
    backup |= e.is_regular_file() && name.rfind("zuq-", 0) == 0 && e.path().extension() == ".db";
    support |= e.is_directory() && name.rfind("zuq-support-", 0) == 0;
  }
  EXPECT_TRUE(backup);
  EXPECT_TRUE(support);
  EXPECT_EQ(h.call("list_backups").body["secondFolder"], (out / "usb").string());
}

// A second folder stored before the rule existed, inside the data folder:
// the automatic backup is still made, its copy is not.
TEST_F(ExportTargetTest, AStoredSecondFolderInsideTheDataFolderGetsNoCopy) {
  h.exec("UPDATE shop_settings SET auto_backup_enabled = 1, backup_folder = '" + (data / "inside").string() +
         "' WHERE id = 1");
  auto r = services::backup::run_automatic_backup(h.state(), "scheduled", h.now());
  ASSERT_TRUE(r.ok() && r->has_value()) << (r.ok() ? "" : r.error().text());
  EXPECT_EQ((*r)->parent_path(), data / "backups");
  EXPECT_TRUE(fs::is_empty(data / "inside"));
}

// Writes `text` as the whole file `p`.
void put_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Every entry of `dir` with this program's temporary mark.
std::vector<fs::path> export_temps_in(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (is_export_temp_name(e.path().filename().string())) out.push_back(e.path());
  return out;
}

// A file named `name` in any folder below `dir`.
bool holds_a_file_named(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().filename() == name) return true;
  return false;
}

// `qalix --serve` writing folder backups (or XLSX reports) into a folder
// again and again, killed while one is under way, then started again.
TEST(KilledExports, LeaveNothingInTheSystemsTemporaryFolderAndNothingAReaderTakes) {
  using namespace std::chrono_literals;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const fs::path root = fs::temp_directory_path() / ("qalix-killed-exports-" + new_ulid());
  const fs::path data = root / app::kAppIdentifier, usb = root / "usb", tmp = root / "tmp";
  fs::create_directories(usb);
  fs::create_directories(tmp);
  std::int64_t admin = 0;
  {
    auto state = app::start_up(data, "test");
    ASSERT_TRUE(state.ok()) << state.error().text();
    auto shop = build_saving_shop(**state);
    ASSERT_TRUE(shop.ok()) << shop.error().text();
    admin = shop->admin_id;
  }
  // A person's own file and folder, named like temporary files.
  put_text(usb / ("thesis.docx.tmp-" + new_ulid()), "mine");
  const fs::path their_folder = usb / ("chapters.tmp-" + new_ulid());
  fs::create_directories(their_folder);
  put_text(their_folder / "chapter-1.docx", "mine too");
  const auto theirs = files_below(usb);

  const json labels = {{"title", "Sales"},
                       {"subtitle", ""},
                       {"total", "Total"},
                       {"headers", {"Date", "Bill", "Customer", "Items", "Discount", "Tax", "Total", "Paid", "Credit",
                                    "By"}}};
  struct Kind {
    const char* what;
    const char* command;
    json args;
    // True while a write of this kind is under way.
    std::function<bool()> under_way;
  };
  const std::vector<Kind> kinds = {
      {"a folder backup", "backup_to_folder", json{{"folder", usb.string()}},
       [&] { return !export_temps_in(usb).empty(); }},
      {"an XLSX report", "export_report",
       json{{"id", "sales"},
            {"filter", {{"dateFrom", "2026-01-01"}, {"dateTo", "2026-12-31"}}},
            {"format", "xlsx"},
            {"labels", labels},
            {"path", (usb / "sales.xlsx").string()}},
       [&] { return holds_a_file_named(scratch_root(data), "report.xlsx"); }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    // Until a kill lands while a write is under way (it may finish between
    // the look and the kill).
    for (int attempt = 0; attempt < 20 && (fs::is_empty(scratch_root(data)) || attempt == 0); ++attempt) {
      const char* saved = std::getenv("TMPDIR");
      const std::string saved_tmpdir = saved ? saved : "";
      ::setenv("TMPDIR", tmp.c_str(), 1);
      BridgeProcess p(root);
      if (saved) ::setenv("TMPDIR", saved_tmpdir.c_str(), 1); else ::unsetenv("TMPDIR");
      ASSERT_TRUE(p.ready());
      auto login = post_command(p, "login", json{{"userId", admin}, {"secret", "1234"}}.dump());
      ASSERT_EQ(login.status, 200) << login.body;
      std::atomic<bool> done{false};
      std::thread writer([&] {
        BridgeClient c(p.port(), p.token());
        while (!done && c.call(kind.command, kind.args).status >= 0) {
        }
      });
      const auto give_up = std::chrono::steady_clock::now() + 60s;
      while (!kind.under_way() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(100us);
      EXPECT_TRUE(p.kill_now());
      done = true;
      writer.join();
    }
    ASSERT_FALSE(fs::is_empty(scratch_root(data))) << "no kill landed while a write was under way";
    EXPECT_TRUE(fs::is_empty(tmp));

    auto started = app::start_up(data, "test");
    ASSERT_TRUE(started.ok()) << started.error().text();
    AppState& state = **started;
    EXPECT_TRUE(fs::is_empty(scratch_root(data)));
    EXPECT_TRUE(fs::is_empty(tmp));
    state.session.set(Session{UserPublic{admin, "Admin", "admin", Role::admin, AuthKind::pin}, state.now()});
    // The backup's unfinished file is whole or not, but no backup.
    for (const auto& unfinished : export_temps_in(usb)) {
      const auto preview = commands::backup::restore_preview(
          state, commands::backup::BackupPath::from_wire(unfinished.string()));
      ASSERT_FALSE(preview.ok()) << unfinished;
      EXPECT_EQ(preview.error().text(), AppError::validation("errors.backupNotFound").text());
    }
    // The next export into the folder removes what the killed one left, and
    // nothing of the person's.
    const auto again = commands::backup::backup_to_folder(state, ExportPath::from_wire(usb.string()));
    ASSERT_TRUE(again.ok()) << again.error().text();
    EXPECT_TRUE(export_temps_in(usb).empty());
    const auto now = files_below(usb);
    for (const auto& [path, what] : theirs) {
      const auto it = now.find(path);
      EXPECT_TRUE(it != now.end() && it->second == what) << path;
    }
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace qalix::test
