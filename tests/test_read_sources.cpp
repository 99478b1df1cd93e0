// What a file a person names for reading must be: every command that reads
// such a file (today the CSV imports and their previews, the branch-transfer
// preview and import, the restore preview and the restore) refuses a path
// cut short by a NUL, a relative path, a folder, a FIFO and a missing file
// with its own key, before anything is read, imported or staged; so is a file
// under a name this program gives a file before it is whole, or a link to
// one. The same file named plainly is read. The doors are found from the
// command list's argument records: an argument that names a file is a
// ReadPath (the rule of its door is its type) or an ExportPath, never a plain
// text, so a new command that reads a named file is among the doors below
// without anyone adding it.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>

#include "commands/registry/command.h"
#include "core/export_path.h"
#include "core/read_path.h"
#include "core/ulid.h"
#include "core/wire_text.h"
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

  // A command that reads a file a person names: its arguments with the
  // file at `pointer`, and the key of its refusals (its rule's).
  struct Door {
    std::string name;
    std::string pointer;
    std::string key;
    json sample;
    json args(const std::string& path) const {
      json a = sample;
      a[json::json_pointer(pointer)] = path;
      return a;
    }
  };
  static std::vector<Door> doors() {
    std::vector<Door> out;
    for (const auto& e : commands::registry::command_list())
      for (const auto& f : e.fields(e))
        if (f.holds == wire::FieldShape::Holds::named_text && f.names == kReadPathKind)
          out.push_back({std::string(e.name), f.pointer, std::string(f.refusal), e.sample_args(e)});
    return out;
  }
  // What each door is given to read when its file is named plainly.
  const std::map<std::string, std::string> kSampleFile = {
      {"preview_customer_import", "customers.csv"}, {"import_customers", "customers.csv"},
      {"preview_product_import", "products.csv"},   {"import_products", "products.csv"},
      {"preview_branch_transfer", "t.json"},        {"import_branch_transfer", "t.json"},
      {"restore_preview", "shop.db"},               {"restore_backup", "shop.db"},
  };
  // The file a door's bad paths stand beside (any real file will do).
  std::string sample_of(const std::string& door) const {
    return kSampleFile.contains(door) ? kSampleFile.at(door) : "customers.csv";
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
  ASSERT_FALSE(doors().empty());
  for (const auto& door : doors()) {
    const fs::path file = out / sample_of(door.name);
    // Whole copies of the good file under the names a write of this program
    // gives a file before it is whole (a kill before the rename leaves it so),
    // and a link that leads to one.
    const fs::path unfinished = file.string() + ".qalix-tmp-" + new_ulid();
    const fs::path earlier = file.string() + ".tmp-" + new_ulid();
    const fs::path copying = out / (sample_of(door.name) + ".db.tmp");
    for (const auto& p : {unfinished, earlier, copying}) fs::copy_file(file, p, fs::copy_options::overwrite_existing);
    const fs::path link = out / ("link-" + sample_of(door.name));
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
    ASSERT_TRUE(kSampleFile.contains(door.name)) << "a new reading door needs a file to read here";
    const auto a = h.call(door.name, door.args((out / kSampleFile.at(door.name)).string()));
    EXPECT_TRUE(a.ok()) << a;
  }
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM customers WHERE name = 'Ali Raza'"), "1|\n");
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM products WHERE code = 'EO-9'"), "1|\n");
  EXPECT_EQ(h.rows("SELECT COUNT(*) FROM stock_transfers WHERE kind = 'branch_in'"), "1|\n");
  EXPECT_TRUE(fs::exists(h.data_dir() / services::backup::kPendingMarker));
}

// Counts the opens of the files of one folder, by name, as the system
// reports them: any open, whatever library makes it (a stream, stdio, a
// second descriptor), while the watch lasts. The system folds an event
// into the one before it when the two are alike and unread, so each file
// counted is watched twice (in its folder and by itself): every open then
// gives two events of two watches, and no open is folded into another.
class OpenCounter {
 public:
  explicit OpenCounter(const fs::path& dir) : dir_(dir), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, dir.c_str(), IN_OPEN);
  }
  ~OpenCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool watching() const { return fd_ >= 0 && watch_ >= 0; }
  // Watches the file `name` of the folder by itself too.
  bool count(const std::string& name) { return ::inotify_add_watch(fd_, (dir_ / name).c_str(), IN_OPEN) >= 0; }
  // The opens of each name since the last call.
  std::map<std::string, int> take() {
    std::map<std::string, int> seen;
    alignas(inotify_event) char buf[16384];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if ((e->mask & IN_OPEN) && e->wd == watch_ && e->len > 0) ++seen[e->name];
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    return seen;
  }

 private:
  fs::path dir_;
  int fd_;
  int watch_ = -1;
};

// A file named for reading gives its text to no one but its rule: the wire
// reads it and cannot write it back, so no code can take the path out of a
// ReadPath through the wire and open the file its own way.
template <class T>
concept WireWrites = requires(const T& v) { wire::to_json(v); } || requires(const T& v) { wire::to_json_text(v); };
constexpr ReadRule kProbeRule{"errors.importFile", "errors.importFile"};
static_assert(wire::ReadOnlyText<ReadPath<kProbeRule>> && !WireWrites<ReadPath<kProbeRule>>);
static_assert(WireWrites<ExportPath>, "a place to write is sent back as it came");

// Each door opens the file it is given once and reads only that open: a
// reader that opens the name again (a stream beside its ReadSource) could
// read another file than the one the rule checked.
TEST_F(ReadSourceTest, EveryReadingDoorOpensItsNamedFileOnce) {
  OpenCounter opens(out);
  ASSERT_TRUE(opens.watching());
  for (const auto& door : doors()) {
    SCOPED_TRACE(door.name);
    ASSERT_TRUE(kSampleFile.contains(door.name)) << "a new reading door needs a file to read here";
    const std::string name = kSampleFile.at(door.name);
    ASSERT_TRUE(opens.count(name));
    (void)opens.take();
    const auto a = h.call(door.name, door.args((out / name).string()));
    EXPECT_TRUE(a.ok()) << a;
    const auto seen = opens.take();
    EXPECT_EQ(seen.contains(name) ? seen.at(name) : 0, 1);
  }
}

// Every argument that names a file (its key is "path", "folder", "file" or
// "dir", or ends in "Path", "Folder", "File" or "Dir") is a file to read by
// its door's rule or a place to write by the export rule, never a plain text
// that a handler could open itself.
TEST(ReadingDoors, EveryArgumentThatNamesAFileCarriesItsRule) {
  auto names_a_file = [](std::string_view key) {
    for (std::string_view word : {"path", "folder", "file", "dir"})
      if (key == word) return true;
    for (std::string_view tail : {"Path", "Folder", "File", "Dir"})
      if (key.ends_with(tail)) return true;
    return false;
  };
  std::vector<std::string> plain;
  std::size_t named = 0;
  for (const auto& e : commands::registry::command_list())
    for (const auto& f : e.fields(e)) {
      if (f.holds == wire::FieldShape::Holds::text && names_a_file(f.key))
        plain.push_back(std::string(e.name) + " " + f.pointer);
      if (f.holds == wire::FieldShape::Holds::named_text) {
        ++named;
        EXPECT_TRUE(names_a_file(f.key)) << e.name << " " << f.pointer;
        EXPECT_FALSE(f.refusal.empty()) << e.name << " " << f.pointer;
      }
    }
  EXPECT_EQ(plain, std::vector<std::string>{}) << "a file named in a plain text";
  EXPECT_GT(named, 0u);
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
