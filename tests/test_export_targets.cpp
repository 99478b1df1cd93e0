// Where a file a person names may be written: every command that writes such
// a file refuses the program's own files and folders (also reached through
// "..", a link, a relative path or a path cut short by a NUL) with
// "errors.exportFailed", and then nothing in the data folder has changed. The
// folder written is the folder checked: a link flipped after the check sends
// nothing into the program's folders. Each writer removes what killed writes
// left in its folder under a temporary name, and nothing else.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "core/csv.h"
#include "core/export_target.h"
#include "core/ulid.h"
#include "services/auto_backup.h"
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

  static std::string temp_name_of(const std::string& final_name) { return final_name + ".tmp-" + new_ulid(); }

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
// nothing lands in the program's folders, no temporary file stays anywhere,
// and the writes that went through landed in the safe folder.
TEST_F(ExportTargetTest, AFolderLinkFlippedDuringExportsSendsNothingIntoTheProgramsFolders) {
  constexpr int kRuns = 300;
  receive(variant, main_wh, kRuns * 1000);
  const fs::path safe = out / "safe", flip = out / "flip";
  fs::create_directories(safe);
  point(flip, safe);
  const auto data_names = names_in(data);
  const auto backups_before = files_below(data / "backups");
  const auto logs_before = files_below(logs);

  std::atomic<bool> stop{false};
  std::thread flipper([&] {
    const fs::path places[] = {data, safe, data / "backups", safe, logs, safe, data / "inside", safe};
    for (std::size_t i = 0; !stop; ++i) point(flip, places[i % std::size(places)]);
  });
  for (const auto& w : writers()) {
    if (std::string_view(w.name) == "save_backup_settings") continue;  // stores a name, writes no file
    SCOPED_TRACE(w.name);
    int landed = 0;
    for (int run = 0; run < kRuns; ++run) {
      const auto a = h.call(w.name, w.args((w.folder ? flip : flip / "zuq.db").string()));
      if (a.ok()) {
        ++landed;
      } else {
        ASSERT_EQ(a.message_key(), "errors.exportFailed") << a;
      }
      for (const auto& name : names_in(safe)) {
        ASSERT_FALSE(is_export_temp_name(name)) << name;
        fs::remove_all(safe / name);
      }
    }
    EXPECT_GT(landed, 0);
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
// that folder, by every writer; a name that only looks alike stays.
TEST_F(ExportTargetTest, EachWriterRemovesTheLeftoversOfItsFolder) {
  const fs::path usb = out / "usb";
  fs::create_directories(usb);
  const std::vector<std::string> decoys = {"notes.tmp-123", "a.csv.tmp-" + new_ulid() + "x",
                                           "a.csv.tmp-" + new_ulid().substr(1), ".tmp-" + new_ulid(),
                                           ".a.csv.part"};
  for (const auto& d : decoys) std::ofstream(usb / d) << "mine";
  int n = 0;
  for (const auto& w : writers()) {
    if (std::string_view(w.name) == "save_backup_settings") continue;
    SCOPED_TRACE(w.name);
    const std::string stale_file = temp_name_of("t.json"), stale_folder = temp_name_of("zuq-support-x");
    std::ofstream(usb / stale_file) << "{}";
    fs::create_directories(usb / stale_folder);
    std::ofstream(usb / stale_folder / "zuq.log") << "half";
    const auto a = h.call(w.name, w.args((w.folder ? usb : usb / ("file-" + std::to_string(++n))).string()));
    ASSERT_TRUE(a.ok()) << a;
    EXPECT_FALSE(fs::exists(usb / stale_file));
    EXPECT_FALSE(fs::exists(usb / stale_folder));
    for (const auto& d : decoys) EXPECT_TRUE(fs::exists(usb / d)) << d;
    for (const auto& name : names_in(usb)) EXPECT_FALSE(is_export_temp_name(name)) << name;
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

}  // namespace
}  // namespace qalix::test
