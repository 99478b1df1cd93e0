// Where a file a person names may be written: every command that writes such
// a file refuses the program's own files and folders (also reached through
// "..", a link, a relative path or a path cut short by a NUL) with
// "errors.exportFailed" ("errors.backupFolder" for a folder), and a file
// named as the program names its unfinished files, and then nothing in the
// data folder has changed. The
// folder written is the folder checked: a link flipped after the check sends
// nothing into the program's folders. Each writer removes what killed writes
// left in its folder under a temporary name, and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "db/connection.h"
#include "services/restore.h"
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
      // A folder refused by name says so as a folder; one found out once
      // opened, as a write that failed there.
      if (!a.ok()) {
        ASSERT_TRUE(a.message_key() == "errors.exportFailed" ||
                    (w.folder && a.message_key() == "errors.backupFolder"))
            << a;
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
    if (!w.folder) {
      cases.emplace_back("a folder", out.string());
      // Names no reader takes, and a sweep would remove as a leftover.
      cases.emplace_back("an unfinished file's name", (out / temp_name_of("x.csv")).string());
      cases.emplace_back("an earlier version's unfinished name", (out / ("x.csv.tmp-" + new_ulid())).string());
      cases.emplace_back("an unfinished copy's name", (out / "copy.db.tmp").string());
    }
    for (const auto& [what, target] : cases) {
      SCOPED_TRACE(std::string(w.name) + ": " + what);
      const auto a = h.call(w.name, w.args(target));
      EXPECT_EQ(a.message_key(), w.folder ? "errors.backupFolder" : "errors.exportFailed") << a;
      EXPECT_EQ(files_below(data), before);
    }
  }
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM audit_log"), audits);
  EXPECT_FALSE(fs::exists(out / "cut.csv"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "out.csv"));
  EXPECT_EQ(names_in(out), (std::set<std::string>{"data-link", "link.csv"}));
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

// A link standing where the program's folder for temporary files belongs,
// or one inside it, never leads a start, a folder backup, an XLSX export or
// a restore (staged, then applied by the next start) to what the link names:
// a person's folder, the backups or the data folder keep all they held, and
// a link in place of the folder is itself replaced by a real folder.
TEST_F(ExportTargetTest, NothingReachesThroughALinkInTheFolderForTemporaryFiles) {
  const auto backed_up = h.call("backup_now");
  ASSERT_TRUE(backed_up.ok()) << backed_up;
  const std::string chosen = backed_up.body.get<std::string>();
  const fs::path mine = out / "mine", usb = out / "usb", scratch = scratch_root(data);
  fs::create_directories(mine / "sub");
  fs::create_directories(usb);
  std::ofstream(mine / "letter.txt") << "mine";
  std::ofstream(mine / "sub" / "photo.jpg") << "mine too";
  const auto mine_before = files_below(mine);
  const auto backups_before = files_below(data / "backups");

  struct Step {
    const char* what;
    std::function<void()> run;
  };
  int exports = 0;
  const std::vector<Step> steps = {
      {"a start", [&] { h.restart(); }},
      {"a backup to a folder",
       [&] {
         const auto a = h.call("backup_to_folder", {{"folder", usb.string()}});
         EXPECT_TRUE(a.ok()) << a;
       }},
      {"an XLSX export",
       [&] {
         const auto w = writers()[5];
         ASSERT_EQ(w.args("x")["format"], "xlsx");
         const fs::path file = out / ("sales-" + std::to_string(++exports) + ".xlsx");
         const auto a = h.call(w.name, w.args(file.string()));
         EXPECT_TRUE(a.ok()) << a;
         EXPECT_TRUE(fs::is_regular_file(file));
       }},
      {"a restore",
       [&] {
         const auto a = h.call("restore_backup", {{"path", chosen}});
         EXPECT_TRUE(a.ok()) << a;
         h.restart();
         EXPECT_FALSE(fs::exists(data / services::backup::kPendingRestore));
       }},
  };
  struct Link {
    const char* what;
    fs::path at, to;
  };
  const std::vector<Link> links = {
      {"scratch a link to a person's folder", scratch, mine},
      {"scratch a link to the backups folder", scratch, data / "backups"},
      {"scratch a link to the data folder", scratch, data},
      {"a link in scratch to a person's folder", scratch / "left", mine},
      {"a link in scratch to the data folder", scratch / "data", data},
  };
  for (const auto& link : links) {
    for (const auto& step : steps) {
      SCOPED_TRACE(std::string(link.what) + ", " + step.what);
      std::error_code ec;
      if (link.at == scratch) fs::remove_all(scratch, ec);
      fs::create_directories(link.at.parent_path());
      fs::remove(link.at, ec);
      fs::create_directory_symlink(link.to, link.at);
      step.run();
      sign_in(admin_id);
      EXPECT_EQ(files_below(mine), mine_before);
      const auto backups_now = files_below(data / "backups");
      for (const auto& [path, what] : backups_before) {
        const auto it = backups_now.find(path);
        EXPECT_TRUE(it != backups_now.end() && it->second == what) << path;
      }
      // The shop is the one backed up, as the restore would have it too.
      EXPECT_TRUE(fs::is_regular_file(data / "zuq.db"));
      EXPECT_EQ(h.rows("SELECT code FROM products WHERE code = 'OIL-4'"), "OIL-4|\n");
      // Each step uses the folder, and finds it a real one.
      EXPECT_FALSE(fs::is_symlink(scratch));
    }
  }
  // Each write made its file; no temporary folder of any of them is left.
  EXPECT_TRUE(fs::is_directory(scratch) && !fs::is_symlink(scratch));
  h.restart();
  EXPECT_TRUE(fs::is_empty(scratch));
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

// The leftover removal every sweep uses: an entry a live writer holds stays,
// here held by another process, until that writer is gone (killed); any
// other leftover goes with all below it, and no link is ever followed.
TEST(LeftoverHolds, OnlyWhatNoLiveWriterHoldsGoesAndNoLinkIsFollowed) {
  const fs::path base = fs::temp_directory_path() / ("qalix-holds-" + new_ulid());
  const fs::path dir = base / "dir", theirs = base / "theirs";
  fs::create_directories(dir);
  fs::create_directories(theirs / "sub");
  put_text(theirs / "a.txt", "theirs");
  put_text(theirs / "sub" / "b.txt", "theirs too");
  const auto theirs_before = files_below(theirs);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);

  auto file = make_held_file(fd, "held.csv.qalix-tmp-1", 0644);
  auto folder = make_held_folder(fd, "held-folder", 0755);
  ASSERT_TRUE(file && folder);
  // The same name twice is refused.
  EXPECT_FALSE(make_held_file(fd, "held.csv.qalix-tmp-1", 0644));
  // Held by another process: the holds' descriptors are shared with a child
  // that waits on a pipe, and then let go here.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c;
    (void)!::read(ready[0], &c, 1);
    ::_exit(0);
  }
  file.reset();
  folder.reset();

  put_text(dir / "left.csv.qalix-tmp-2", "killed");
  fs::create_directories(dir / "left-folder" / "deep");
  put_text(dir / "left-folder" / "deep" / "c.txt", "killed");
  fs::create_directory_symlink(theirs, dir / "left-folder" / "link");
  fs::create_directory_symlink(theirs, dir / "link");

  struct Case {
    const char* name;
    bool goes;
  };
  const std::vector<Case> cases = {{"held.csv.qalix-tmp-1", false},
                                   {"held-folder", false},
                                   {"left.csv.qalix-tmp-2", true},
                                   {"left-folder", true},
                                   {"link", true},
                                   {"missing", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(remove_leftover(fd, c.name), c.goes);
    EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), !c.goes);
    EXPECT_EQ(files_below(theirs), theirs_before);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The writer is gone: nothing holds them now.
  EXPECT_TRUE(remove_leftover(dir, "held.csv.qalix-tmp-1"));
  EXPECT_TRUE(remove_leftover(dir, "held-folder"));
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_EQ(files_below(theirs), theirs_before);
  ::close(ready[0]);
  ::close(ready[1]);
  ::close(fd);
  fs::remove_all(base);
}

// Two programs on two data folders export into one shared folder at the same
// time, each sweeping the folder for leftovers as it writes: neither removes
// the other's file while it is written, so every export answers ok and
// leaves its file whole (the CSV lists, and folder backups now and then).
TEST(SharedExportFolder, TwoProgramsWritingIntoOneFolderLeaveEachOtherAlone) {
  constexpr int kExports = 300;
  constexpr int kBackupEvery = 25;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const fs::path base = fs::temp_directory_path() / ("qalix-shared-folder-" + new_ulid());
  const fs::path shared = base / "shared";
  fs::create_directories(shared);
  struct Shop {
    fs::path root;
    std::int64_t admin = 0;
  };
  std::vector<Shop> shops = {{base / "a"}, {base / "b"}};
  for (auto& shop : shops) {
    auto state = app::start_up(shop.root / app::kAppIdentifier, "test");
    ASSERT_TRUE(state.ok()) << state.error().text();
    auto built = build_saving_shop(**state);
    ASSERT_TRUE(built.ok()) << built.error().text();
    shop.admin = built->admin_id;
  }
  std::vector<std::unique_ptr<BridgeProcess>> programs;
  for (const auto& shop : shops) {
    programs.push_back(std::make_unique<BridgeProcess>(shop.root));
    ASSERT_TRUE(programs.back()->ready());
    const auto login =
        post_command(*programs.back(), "login", json{{"userId", shop.admin}, {"secret", "1234"}}.dump());
    ASSERT_EQ(login.status, 200) << login.body;
  }

  struct Tally {
    int failed = 0, broken = 0;
    std::string first_failure;
    std::vector<fs::path> backups;
  };
  std::vector<Tally> tallies(programs.size());
  std::vector<std::thread> writers;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    writers.emplace_back([&, i] {
      BridgeClient c(programs[i]->port(), programs[i]->token());
      const fs::path file = shared / ("customers-" + std::to_string(i) + ".csv");
      Tally& t = tallies[i];
      std::string whole;  // the list as the first export wrote it
      for (int run = 0; run < kExports; ++run) {
        const bool backup = run % kBackupEvery == kBackupEvery - 1;
        const auto a = backup ? c.call("backup_to_folder", {{"folder", shared.string()}})
                              : c.call("export_customers", {{"path", file.string()}});
        if (a.status != 200) {
          if (t.failed++ == 0) t.first_failure = a.body;
          continue;
        }
        if (backup) {
          t.backups.emplace_back(json::parse(a.body).get<std::string>());
          continue;
        }
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (whole.empty()) whole = bytes;
        if (bytes.empty() || bytes != whole) ++t.broken;
      }
    });
  }
  for (auto& w : writers) w.join();
  for (std::size_t i = 0; i < tallies.size(); ++i) {
    SCOPED_TRACE("program " + std::to_string(i));
    EXPECT_EQ(tallies[i].failed, 0) << tallies[i].first_failure;
    EXPECT_EQ(tallies[i].broken, 0);
    EXPECT_EQ(tallies[i].backups.size(), static_cast<std::size_t>(kExports / kBackupEvery));
    for (const auto& b : tallies[i].backups) {
      auto db = db::Connection::open(b, SQLITE_OPEN_READONLY);
      ASSERT_TRUE(db.ok()) << b;
      const auto check = db->query_text("PRAGMA quick_check");
      ASSERT_TRUE(check.ok()) << b;
      EXPECT_EQ(check->value_or(""), "ok") << b;
    }
  }
  programs.clear();
  EXPECT_TRUE(export_temps_in(shared).empty());
  std::error_code ec;
  fs::remove_all(base, ec);
}

}  // namespace
}  // namespace qalix::test
