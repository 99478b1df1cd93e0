// What a file a person names for reading must be: every command that reads
// such a file (the CSV imports and their previews, the branch-transfer
// preview and import, the restore preview and the restore) refuses a path
// cut short by a NUL, a relative path, a folder, a FIFO and a missing file
// with its own key, before anything is read, imported or staged; so is a file
// under a name this program gives a file before it is whole, or a link to
// one. The same file named plainly is read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>

#include "core/ulid.h"
#include "services/restore.h"
#include "file_tree.h"
#include "stock_fixture.h"

namespace qalix::test {
namespace {

namespace fs = std::filesystem;

class ReadSourceTest : public StockTest {
 protected:
  void SetUp() override {
    StockTest::SetUp();
    out = h.root() / "in";
    fs::create_directories(out / "folder.csv");
    const auto oil = add_product({.name = "Oil 4L", .code = "OIL-4"});
    receive(oil, main_wh, 5000);

    std::ofstream(out / "customers.csv") << "name,phone\nAli Raza,0300-1234567\n";
    std::ofstream(out / "products.csv") << "code,name,retail_price\nEO-9,Engine Oil 4L,3500\n";
    const json transfer = {{"fromWarehouseId", nullptr},
                           {"lines", {{{"variantId", oil}, {"batchId", nullptr}, {"qtyMilli", 1000}}}},
                           {"notes", ""}};
    ok("export_branch_transfer", {{"branch", "North"}, {"input", transfer}, {"path", (out / "t.json").string()}});
    const auto backup = ok("backup_now").get<std::string>();
    fs::copy_file(backup, out / "shop.db");
    ASSERT_EQ(::mkfifo((out / "pipe.csv").c_str(), 0600), 0);
  }

  // A command that reads a file a person names, the file it is given, and
  // the key of its refusals.
  struct Door {
    const char* name;
    const char* file;
    const char* key;
    std::function<json(const std::string&)> args = [](const std::string& p) { return json{{"path", p}}; };
  };
  static std::vector<Door> doors() {
    return {
        {"preview_customer_import", "customers.csv", "errors.importFile"},
        {"import_customers", "customers.csv", "errors.importFile"},
        {"preview_product_import", "products.csv", "errors.importFile"},
        {"import_products", "products.csv", "errors.importFile"},
        {"preview_branch_transfer", "t.json", "errors.transferFile"},
        {"import_branch_transfer", "t.json", "errors.transferFile",
         [](const std::string& p) { return json{{"path", p}, {"warehouseId", nullptr}}; }},
        {"restore_preview", "shop.db", "errors.backupNotFound"},
        {"restore_backup", "shop.db", "errors.backupNotFound"},
    };
  }

  // What a read that slipped through would leave behind.
  std::string footprint() {
    return h.rows("SELECT (SELECT COUNT(*) FROM customers), (SELECT COUNT(*) FROM products), "
                  "(SELECT COUNT(*) FROM stock_transfers), (SELECT COUNT(*) FROM audit_log)");
  }

  fs::path out;
};

TEST_F(ReadSourceTest, EveryReadingDoorRefusesAPathOutsideTheRuleBeforeReadingIt) {
  const auto data_before = files_below(h.data_dir());
  const auto rows_before = footprint();
  for (const auto& door : doors()) {
    const fs::path file = out / door.file;
    // Whole copies of the good file under the names a write of this program
    // gives a file before it is whole (a kill before the rename leaves it so),
    // and a link that leads to one.
    const fs::path unfinished = file.string() + ".qalix-tmp-" + new_ulid();
    const fs::path earlier = file.string() + ".tmp-" + new_ulid();
    const fs::path copying = out / (std::string(door.file) + ".db.tmp");
    for (const auto& p : {unfinished, earlier, copying}) fs::copy_file(file, p, fs::copy_options::overwrite_existing);
    const fs::path link = out / ("link-" + std::string(door.file));
    fs::remove(link);
    fs::create_symlink(unfinished, link);
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Cut at the NUL the path would name the real file; ".txt" passes
        // the import's extension test.
        {"a NUL and more", file.string() + std::string(1, '\0') + "zzz"},
        {"a NUL and a good extension", file.string() + std::string(1, '\0') + ".txt"},
        {"the same file by a relative path", fs::relative(file, fs::current_path()).string()},
        {"a folder", (out / "folder.csv").string()},
        {"a missing file", (out / "missing.csv").string()},
        {"an empty path", ""},
        {"an unfinished file of this program", unfinished.string()},
        {"an unfinished file of an earlier version", earlier.string()},
        {"an unfinished copy of a database", copying.string()},
        {"a link to an unfinished file", link.string()},
    };
    for (const auto& [what, path] : cases) {
      SCOPED_TRACE(std::string(door.name) + ": " + what);
      EXPECT_EQ(h.call(door.name, door.args(path)).message_key(), door.key);
    }
    // A FIFO would block a reader for good: refused at once.
    SCOPED_TRACE(std::string(door.name) + ": a FIFO");
    auto answer = std::async(std::launch::async,
                             [&] { return h.call(door.name, door.args((out / "pipe.csv").string())).message_key(); });
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(answer.get(), door.key);
  }
  // Nothing imported, no transfer booked, no safety backup taken and no
  // restore staged.
  EXPECT_EQ(footprint(), rows_before);
  EXPECT_EQ(files_below(h.data_dir()), data_before);
  EXPECT_FALSE(fs::exists(h.data_dir() / services::backup::kPendingMarker));
}

TEST_F(ReadSourceTest, TheSameFileNamedPlainlyIsRead) {
  for (const auto& door : doors()) {
    SCOPED_TRACE(door.name);
    const auto a = h.call(door.name, door.args((out / door.file).string()));
    EXPECT_TRUE(a.ok()) << a;
  }
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM customers WHERE name = 'Ali Raza'"), "1|\n");
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM products WHERE code = 'EO-9'"), "1|\n");
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM stock_transfers WHERE kind = 'branch_in'"), "1|\n");
  EXPECT_TRUE(fs::exists(h.data_dir() / services::backup::kPendingMarker));
}

// The rule itself, for each door's limit: a file of exactly the limit is
// read whole, one byte more is refused, and a file that grows past the limit
// after the check is not read beyond it.
TEST(ReadSource, ReadsAFileWithinTheDoorsLimitOnly) {
  const auto dir = fs::temp_directory_path() / ("qalix-read-" + new_ulid());
  fs::create_directories(dir);
  const ReadRule rule{"errors.refused", "errors.readFailed", 10};
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  auto key_of = [](const auto& r) { return r.ok() ? std::string("ok") : r.error().detail(); };

  const auto at_limit = ReadSource::file(write("ten", "0123456789"), rule);
  ASSERT_TRUE(at_limit.ok());
  EXPECT_EQ(at_limit->read_all().value(), "0123456789");
  EXPECT_EQ(key_of(ReadSource::file(write("eleven", "0123456789a"), rule)), "errors.refused");

  // Passed the rule, then grown: refused when read, not read beyond.
  const auto grown = ReadSource::file(write("grows", "0123"), rule);
  ASSERT_TRUE(grown.ok());
  write("grows", "0123456789abc");
  EXPECT_EQ(key_of(grown->read_all()), "errors.refused");
  // Passed the rule, then replaced by a folder: refused, not read.
  const auto gone = ReadSource::file(write("gone", "x"), rule);
  ASSERT_TRUE(gone.ok());
  fs::remove(dir / "gone");
  fs::create_directory(dir / "gone");
  EXPECT_EQ(key_of(gone->read_all()), "errors.refused");

  // A link to a regular file is followed; a link to a folder is not a file.
  fs::create_symlink(dir / "ten", dir / "link");
  EXPECT_EQ(key_of(ReadSource::file((dir / "link").string(), rule)), "ok");
  fs::create_directory_symlink(dir / "gone", dir / "folder-link");
  EXPECT_EQ(key_of(ReadSource::file((dir / "folder-link").string(), rule)), "errors.refused");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qalix::test
