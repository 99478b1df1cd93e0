#include "core/held_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/log.h"

namespace qalix {
namespace fs = std::filesystem;

namespace {

constexpr const char* kHeldLog = "zuq_lib";
// A claim that keeps finding its file removed under it gives up after this
// many tries (a sweep removes a file at most once).
constexpr int kClaimTries = 8;

AppError held_io(std::string what, int err) {
  std::string msg = std::move(what) + ": " + std::strerror(err);
  if (err == ENOSPC || err == EDQUOT) return AppError::disk_full(std::move(msg));
  return AppError::io(std::move(msg));
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the entry `name` of `dir`, found (`st`) to be no regular file,
// itself: a link, a FIFO, a socket, a device node, an empty folder. A folder
// with something in it stays (not_a_file).
Leftover remove_non_file(int dir, const std::string& name, const struct stat& st) {
  const bool folder = S_ISDIR(st.st_mode);
  if (::unlinkat(dir, name.c_str(), folder ? AT_REMOVEDIR : 0) == 0) return Leftover::removed;
  if (errno == ENOENT) return Leftover::absent;
  if (folder && (errno == ENOTEMPTY || errno == EEXIST)) return Leftover::not_a_file;
  log::warn(kHeldLog, "could not remove " + name + ": " + std::strerror(errno));
  return Leftover::held;
}

// Removes the regular file `name` of `dir` unless a live writer holds it; it
// is held here while it goes. A file that turned into something else
// meanwhile counts as held (the caller looks again).
Leftover remove_unheld_file(int dir, const std::string& name) {
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Leftover::absent;
    // The program reads every file it writes: one it may not read is no
    // writer's of its own, and goes under its name alone.
    if (errno == EACCES) {
      if (::unlinkat(dir, name.c_str(), 0) == 0) return Leftover::removed;
      if (errno == ENOENT) return Leftover::absent;
    }
    if (errno != ELOOP) log::warn(kHeldLog, "cannot check the leftover " + name + ": " + std::strerror(errno));
    return Leftover::held;
  }
  struct stat st {}, named {};
  const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                    ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(st, named);
  Leftover out = Leftover::held;
  if (ours) {
    if (::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) {
      out = Leftover::removed;
    } else {
      log::warn(kHeldLog, "could not remove the leftover " + name + ": " + std::strerror(errno));
    }
  }
  ::close(fd);
  return out;
}

// Removes what stands at `name` of `dir`, unless a live writer holds it.
Leftover clear_name(int dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Leftover::absent;
    log::warn(kHeldLog, "cannot check " + name + ": " + std::strerror(errno));
    return Leftover::held;
  }
  return S_ISREG(st.st_mode) ? remove_unheld_file(dir, name) : remove_non_file(dir, name, st);
}

// A companion of a held file is nobody's but its holder's: whatever stands
// there goes, a regular file without a hold of its own.
Leftover clear_companion(int dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Leftover::absent;
  if (!S_ISREG(st.st_mode)) return remove_non_file(dir, name, st);
  if (::unlinkat(dir, name.c_str(), 0) == 0) return Leftover::removed;
  if (errno == ENOENT) return Leftover::absent;
  log::warn(kHeldLog, "could not remove the leftover " + name + ": " + std::strerror(errno));
  return Leftover::held;
}

// The open folder of `path`, and its name in it.
std::pair<int, std::string> open_parent(const fs::path& path) {
  const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  return {::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), path.filename().string()};
}

}  // namespace

Result<HeldFile> HeldFile::claim(const fs::path& path, std::initializer_list<std::string_view> companions) {
  const auto [dir, name] = open_parent(path);
  if (dir < 0) return held_io("cannot open the folder of " + path.string(), errno);
  auto fail = [dir = dir](AppError e) -> Result<HeldFile> {
    ::close(dir);
    return e;
  };
  for (int attempt = 0; attempt < kClaimTries; ++attempt) {
    // Never through what stands there: whatever it is goes first.
    const int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno != EEXIST) return fail(held_io("cannot create " + path.string(), errno));
      const Leftover there = clear_name(dir, name);
      if (there == Leftover::held) return fail(AppError::io("cannot create " + path.string() + ": a writer holds it"));
      if (there == Leftover::not_a_file)
        return fail(AppError::io("cannot create " + path.string() + ": a folder is there"));
      continue;
    }
    // A sweep that found the new file before this hold removes it: try anew.
    struct stat st {}, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 ||
        ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(named, st)) {
      ::close(fd);
      continue;
    }
    for (std::string_view sfx : companions) {
      const std::string c = name + std::string(sfx);
      const Leftover gone = clear_companion(dir, c);
      if (gone == Leftover::held || gone == Leftover::not_a_file) {
        (void)::unlinkat(dir, name.c_str(), 0);
        ::close(fd);
        return fail(AppError::io("cannot remove " + (path.parent_path() / c).string()));
      }
    }
    ::close(dir);
    return HeldFile(fd, path);
  }
  return fail(AppError::io("cannot hold " + path.string() + ": removed each time it was made"));
}

std::optional<HeldFile> HeldFile::take(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {}, named {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      ::lstat(path.c_str(), &named) != 0 || !same_file(st, named)) {
    ::close(fd);
    return std::nullopt;
  }
  return HeldFile(fd, path);
}

HeldFile::HeldFile(HeldFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

HeldFile::~HeldFile() {
  if (fd_ >= 0) ::close(fd_);
}

void HeldFile::remove(std::initializer_list<std::string_view> companions) {
  if (fd_ < 0) return;
  struct stat mine {}, named {};
  if (::fstat(fd_, &mine) != 0 || ::lstat(path_.c_str(), &named) != 0 || !same_file(mine, named)) return;
  for (std::string_view sfx : companions) (void)::unlink((path_.string() + std::string(sfx)).c_str());
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
    log::warn(kHeldLog, "could not remove " + path_.string() + ": " + std::strerror(errno));
}

Leftover remove_unheld(int dir_fd, const std::string& name, std::initializer_list<std::string_view> companions) {
  bool removed_other = false;
  for (int attempt = 0; attempt < kClaimTries; ++attempt) {
    struct stat st {};
    int fd = -1;
    bool made = false;
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
      // A link, a FIFO, an empty folder: gone itself; its companions then
      // go under a hold of the name, as below.
      const Leftover gone = remove_non_file(dir_fd, name, st);
      if (gone == Leftover::held || gone == Leftover::not_a_file) return gone;
      removed_other = removed_other || gone == Leftover::removed;
      continue;
    }
    fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ELOOP) continue;  // turned into a link meanwhile
      if (errno != ENOENT) {
        log::warn(kHeldLog, "cannot check the leftover " + name + ": " + std::strerror(errno));
        return Leftover::held;
      }
      bool any = false;
      for (std::string_view sfx : companions) {
        struct stat cs {};
        const std::string c = name + std::string(sfx);
        any = any || ::fstatat(dir_fd, c.c_str(), &cs, AT_SYMLINK_NOFOLLOW) == 0;
      }
      if (!any) return removed_other ? Leftover::removed : Leftover::absent;
      // Companions without their file: held through the file's name, made
      // empty for the purpose, so that no writer starts under it meanwhile.
      fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno == EEXIST) continue;  // made just now: look again
        return Leftover::held;
      }
      made = true;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      continue;
    }
    struct stat named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_file(named, st)) {
      ::close(fd);
      return Leftover::held;
    }
    for (std::string_view sfx : companions) (void)clear_companion(dir_fd, name + std::string(sfx));
    const bool gone = ::unlinkat(dir_fd, name.c_str(), 0) == 0 || errno == ENOENT;
    if (!gone) log::warn(kHeldLog, "could not remove the leftover " + name + ": " + std::strerror(errno));
    ::close(fd);
    if (!gone) return Leftover::held;
    return made && !removed_other ? Leftover::absent : Leftover::removed;
  }
  return Leftover::held;
}

bool remove_if_not_a_file(int dir_fd, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode)) return false;
  return remove_non_file(dir_fd, name, st) == Leftover::removed;
}

std::optional<std::string> read_own_file(const fs::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= limit) {
    text.emplace();
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || text->size() + static_cast<std::size_t>(n) > limit) {
        text.reset();
        break;
      }
      if (n == 0) break;
      text->append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return text;
}

}  // namespace qalix
