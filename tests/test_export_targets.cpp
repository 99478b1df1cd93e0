// Where a file a person names may be written: every command that writes such
// a file refuses the program's own files and folders (also reached through
// "..", a link, a relative path or a path cut short by a NUL) with
// "errors.exportFailed", and then nothing in the data folder has changed.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "services/auto_backup.h"
#include "stock_fixture.h"

namespace qalix::test {
namespace {

namespace fs = std::filesystem;

// Every file below `dir`, by path, with its size and a hash of its bytes.
// The database's -shm file is left out: it is SQLite's shared index of
// readers, which every read updates.
std::map<std::string, std::string> files_below(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.path().filename() == "zuq.db-shm") continue;
    if (!e.is_regular_file()) {
      out[e.path().string()] = "<folder>";
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    out[e.path().string()] = std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
  }
  return out;
}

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

  fs::path data, logs, out;
  std::int64_t variant = 0;
};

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
