// The data directory on a small file system of its own (a tmpfs the test
// mounts; skipped where it cannot mount, e.g. without root) that fills up
// while the shop sells and backs up: each failing write answers that the
// disk is full, nothing answered as saved is lost, reads go on, a backup
// that runs out of room leaves nothing in the backups folder, and once space
// is freed the same running program writes again.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/ulid.h"
#include "undo_fixture.h"

namespace qalix::test {
namespace {

namespace fs = std::filesystem;

class FullDiskTest : public UndoTest {
 public:
  // Mounts the small file system and points the temporary folder (where
  // the harness makes its data directory) at it, before the harness exists.
  static void SetUpTestSuite() {
    skip_reason_.clear();
    if (::geteuid() != 0) {
      skip_reason_ = "mounting a small file system needs root";
      return;
    }
    mount_ = fs::temp_directory_path() / ("qalix-full-disk-" + new_ulid());
    fs::create_directories(mount_);
    if (::mount("tmpfs", mount_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=24m,mode=0700") != 0) {
      skip_reason_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      fs::remove(mount_);
      mount_.clear();
      return;
    }
    const char* tmp = std::getenv("TMPDIR");
    saved_tmpdir_ = tmp ? tmp : "";
    ::setenv("TMPDIR", mount_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    if (mount_.empty()) return;
    if (saved_tmpdir_.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
    ::umount2(mount_.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove(mount_, ec);
  }

 protected:
  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    ASSERT_EQ(h.root().string().rfind(mount_.string(), 0), 0u) << "the data directory is not on the small disk";
    UndoTest::SetUp();
    modules({"credit"});
    product(1, "stock", "pcs", 1000, 600);
    product(2, "stock", "pcs", 2500, 1500);
    stock_in(1, 100'000'000);
    stock_in(2, 100'000'000);
    customer(7);
  }
  void TearDown() override { free_space(); }

  // Takes every byte left on the small disk.
  void fill() {
    std::ofstream out(mount_ / "filler", std::ios::binary | std::ios::app);
    const std::string chunk(64 * 1024, 'x');
    while (out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
    }
    out.close();
    std::ofstream small(mount_ / "filler-tail", std::ios::binary | std::ios::app);
    while (small.put('x') && small.flush()) {
    }
  }
  void free_space() {
    std::error_code ec;
    fs::remove(mount_ / "filler", ec);
    fs::remove(mount_ / "filler-tail", ec);
  }

  Answer sell(int n) {
    auto d = draft_of({product_line(1, 1000 + (n % 5) * 1000), product_line(2, 2000)});
    d.customerId = 7;
    d.payInFull = false;
    d.payments = {{type_id("cash"), 700, ""}};
    d.notes = std::string(200, 'n');  // bills of some size, so the disk fills soon
    return h.call("save_invoice", {{"draft", draft_json(d)}});
  }
  std::vector<std::string> backup_files() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(h.data_dir() / "backups", ec)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  static inline fs::path mount_;
  static inline std::string skip_reason_;
  static inline std::string saved_tmpdir_;
};

TEST_F(FullDiskTest, WritesFailClearlyAndResumeOnceSpaceIsFreed) {
  std::vector<std::int64_t> saved;
  auto r = sell(0);
  ASSERT_TRUE(r.ok()) << r;
  saved.push_back(r.body["invoice"]["id"].get<std::int64_t>());
  const auto backups_before = backup_files();

  fill();
  int refused = 0;
  for (int n = 1; n <= 3000 && refused < 3; ++n) {
    auto a = sell(n);
    if (a.ok()) {
      saved.push_back(a.body["invoice"]["id"].get<std::int64_t>());
      continue;
    }
    ++refused;
    EXPECT_EQ(a.code(), "disk_full") << a;
    EXPECT_EQ(a.message_key(), "errors.diskFull") << a;
  }
  ASSERT_GT(refused, 0) << "the disk never filled";

  // Reads go on while the disk is full.
  for (const auto id : {saved.front(), saved.back()}) {
    auto got = h.call("get_invoice", {{"id", id}});
    EXPECT_TRUE(got.ok()) << got;
  }
  auto check = h.call("stock_check");
  ASSERT_TRUE(check.ok()) << check;
  EXPECT_EQ(check.body, json::array());

  // A backup that runs out of room answers so and leaves nothing behind.
  auto backup = h.call("backup_now");
  EXPECT_EQ(backup.code(), "disk_full") << backup;
  EXPECT_EQ(backup_files(), backups_before);

  // Space freed: the same running program writes again.
  free_space();
  auto again = sell(0);
  ASSERT_TRUE(again.ok()) << again;
  saved.push_back(again.body["invoice"]["id"].get<std::int64_t>());
  auto second = h.call("backup_now");
  ASSERT_TRUE(second.ok()) << second;
  EXPECT_EQ(backup_files().size(), backups_before.size() + 1);

  // Nothing answered as saved is lost, before or after a restart.
  auto stored = [&] { return scalar("SELECT COUNT(*) FROM invoices"); };
  EXPECT_EQ(stored(), static_cast<std::int64_t>(saved.size()));
  expect_books_consistent("after the disk was full");
  h.restart();
  EXPECT_EQ(stored(), static_cast<std::int64_t>(saved.size()));
  sign_in(1);
  auto integrity = h.call("check_integrity");
  EXPECT_TRUE(integrity.ok()) << integrity;
  expect_books_consistent("after a restart");
}

}  // namespace
}  // namespace qalix::test
