#include "fault_injection.h"

#include <sqlite3.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace qalix::test::fault {
namespace {

std::atomic<long> g_nth{0};  // 0: disarmed
std::atomic<long> g_seen{0};
std::atomic<bool> g_sticky{false};
std::atomic<bool> g_fired{false};
std::atomic<int> g_errno{EIO};

using WriteFn = ssize_t (*)(int, const void*, size_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using Pwrite64Fn = ssize_t (*)(int, const void*, size_t, off64_t);
using TruncateFn = int (*)(int, off_t);
WriteFn real_write = nullptr;
PwriteFn real_pwrite = nullptr;
Pwrite64Fn real_pwrite64 = nullptr;
TruncateFn real_ftruncate = nullptr;

// True when this write is to fail (errno set).
bool should_fail() {
  const long nth = g_nth.load();
  if (nth == 0) return false;
  const long n = ++g_seen;
  if (n == nth || (g_sticky.load() && n > nth)) {
    g_fired = true;
    errno = g_errno.load();
    return true;
  }
  return false;
}

ssize_t fault_write(int fd, const void* buf, size_t n) { return should_fail() ? -1 : real_write(fd, buf, n); }
ssize_t fault_pwrite(int fd, const void* buf, size_t n, off_t at) {
  return should_fail() ? -1 : real_pwrite(fd, buf, n, at);
}
ssize_t fault_pwrite64(int fd, const void* buf, size_t n, off64_t at) {
  return should_fail() ? -1 : real_pwrite64(fd, buf, n, at);
}
// A full disk does not refuse a truncation (it frees space, or makes a
// sparse end): only the failing disk fails one.
int fault_ftruncate(int fd, off_t size) {
  if (g_errno.load() == ENOSPC) return real_ftruncate(fd, size);
  return should_fail() ? -1 : real_ftruncate(fd, size);
}

template <typename Fn>
void swap_call(sqlite3_vfs* vfs, const char* name, Fn& real, Fn fake) {
  auto got = reinterpret_cast<Fn>(vfs->xGetSystemCall(vfs, name));
  if (!got) return;  // this build of SQLite does not use it
  real = got;
  if (vfs->xSetSystemCall(vfs, name, reinterpret_cast<sqlite3_syscall_ptr>(fake)) != SQLITE_OK) std::abort();
}

void install() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_initialize();
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    if (!vfs || vfs->iVersion < 3) std::abort();
    swap_call(vfs, "write", real_write, &fault_write);
    swap_call(vfs, "pwrite", real_pwrite, &fault_pwrite);
    swap_call(vfs, "pwrite64", real_pwrite64, &fault_pwrite64);
    swap_call(vfs, "ftruncate", real_ftruncate, &fault_ftruncate);
  });
}

}  // namespace

void arm(long nth, Failure failure, bool sticky) {
  install();
  g_nth = 0;
  g_seen = 0;
  g_fired = false;
  g_sticky = sticky;
  g_errno = failure == Failure::disk_full ? ENOSPC : EIO;
  g_nth = nth;
}

void disarm() { g_nth = 0; }
long writes_seen() { return g_seen.load(); }
bool fired() { return g_fired.load(); }

}  // namespace qalix::test::fault
