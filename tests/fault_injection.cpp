#include "fault_injection.h"

#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/stat.h>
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
std::atomic<bool> g_program_files{false};
std::atomic<bool> g_fired_on_file{false};

using WriteFn = ssize_t (*)(int, const void*, size_t);

// The C library's write(2), under the one this file defines.
WriteFn libc_write() {
  static const auto fn = reinterpret_cast<WriteFn>(::dlsym(RTLD_NEXT, "write"));
  if (!fn) std::abort();
  return fn;
}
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
    // The table's write is the one below (the test program's): SQLite's
    // writes are counted once, here, and go on to the C library's.
    real_write = libc_write();
    swap_call(vfs, "pwrite", real_pwrite, &fault_pwrite);
    swap_call(vfs, "pwrite64", real_pwrite64, &fault_pwrite64);
    swap_call(vfs, "ftruncate", real_ftruncate, &fault_ftruncate);
  });
}

}  // namespace

void arm(long nth, Failure failure, bool sticky, bool program_files) {
  install();
  g_nth = 0;
  g_seen = 0;
  g_fired = false;
  g_fired_on_file = false;
  g_program_files = program_files;
  g_sticky = sticky;
  g_errno = failure == Failure::disk_full ? ENOSPC : EIO;
  g_nth = nth;
}

void disarm() {
  g_nth = 0;
  g_program_files = false;
}
long writes_seen() { return g_seen.load(); }
bool fired() { return g_fired.load(); }
bool fired_on_program_file() { return g_fired_on_file.load(); }

namespace {
// The program's own writes (the C library's stdio does not come this way).
// A write to anything but a regular file (a pipe, a socket, the terminal)
// is never counted.
ssize_t program_write(int fd, const void* buf, size_t n) {
  if (g_program_files.load() && g_nth.load() != 0) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      const bool first = !g_fired.load();
      if (should_fail()) {
        if (first) g_fired_on_file = true;
        return -1;
      }
    }
  }
  return libc_write()(fd, buf, n);
}
}  // namespace

}  // namespace qalix::test::fault

extern "C" ssize_t write(int fd, const void* buf, size_t n) { return qalix::test::fault::program_write(fd, buf, n); }
