#include "core/held_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

Result<HeldFile> HeldFile::claim(const fs::path& path, std::initializer_list<std::string_view> companions) {
  for (int attempt = 0; attempt < kClaimTries; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return held_io("cannot create " + path.string(), errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return AppError::io("cannot create " + path.string() + ": not a regular file");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) return AppError::io("cannot create " + path.string() + ": another writer holds it");
      return held_io("cannot hold " + path.string(), err);
    }
    // A sweep that held the file before us removed it meanwhile: try anew.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !same_file(named, st)) {
      ::close(fd);
      continue;
    }
    if (::ftruncate(fd, 0) != 0) {
      const int err = errno;
      ::close(fd);
      return held_io("cannot empty " + path.string(), err);
    }
    for (std::string_view sfx : companions) {
      const std::string c = path.string() + std::string(sfx);
      if (::unlink(c.c_str()) != 0 && errno != ENOENT) {
        const int err = errno;
        ::close(fd);
        return held_io("cannot remove " + c, err);
      }
    }
    return HeldFile(fd, path);
  }
  return AppError::io("cannot hold " + path.string() + ": removed each time it was made");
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
  int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  bool made = false;
  if (fd < 0) {
    if (errno == ELOOP) return Leftover::not_a_file;
    if (errno != ENOENT) {
      log::warn(kHeldLog, "cannot check the leftover " + name + ": " + std::strerror(errno));
      return Leftover::held;
    }
    bool any = false;
    for (std::string_view sfx : companions) {
      struct stat st {};
      const std::string c = name + std::string(sfx);
      any = any || ::fstatat(dir_fd, c.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    if (!any) return Leftover::absent;
    // Companions without their file: held through the file's name, made
    // empty for the purpose, so that no writer starts under it meanwhile.
    fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Leftover::held;  // a writer made it just now
    made = true;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Leftover::not_a_file;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return Leftover::held;
  }
  struct stat named {};
  if (::fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(named, st)) {
    ::close(fd);
    return Leftover::held;
  }
  for (std::string_view sfx : companions) {
    const std::string c = name + std::string(sfx);
    struct stat cs {};
    // A companion is a file; anything else of that name is no writer's.
    if (::fstatat(dir_fd, c.c_str(), &cs, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(cs.st_mode) &&
        ::unlinkat(dir_fd, c.c_str(), 0) != 0 && errno != ENOENT)
      log::warn(kHeldLog, "could not remove the leftover " + c + ": " + std::strerror(errno));
  }
  const bool gone = ::unlinkat(dir_fd, name.c_str(), 0) == 0 || errno == ENOENT;
  if (!gone) log::warn(kHeldLog, "could not remove the leftover " + name + ": " + std::strerror(errno));
  ::close(fd);
  if (!gone) return Leftover::held;
  return made ? Leftover::absent : Leftover::removed;
}

}  // namespace qalix
