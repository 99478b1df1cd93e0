#include "core/scratch.h"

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

constexpr const char* kScratchLog = "zuq_lib";

void remove_tree(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);  // never follows a link: a link inside is removed, not what it names
  if (ec) log::warn(kScratchLog, "could not remove " + p.string() + ": " + ec.message());
}

}  // namespace

fs::path scratch_root(const fs::path& data_dir) { return data_dir / "scratch"; }

Result<ScratchFolder> ScratchFolder::make(const fs::path& data_dir) {
  if (data_dir.empty()) return AppError::io("no data folder for temporary files");
  const fs::path root = scratch_root(data_dir);
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return AppError::io("cannot create " + root.string() + ": " + ec.message());
  std::string name = (root / "XXXXXX").string();
  if (!::mkdtemp(name.data())) {
    const int err = errno;
    std::string msg = "cannot make a folder under " + root.string() + ": " + std::strerror(err);
    if (err == ENOSPC || err == EDQUOT) return AppError::disk_full(std::move(msg));
    return AppError::io(std::move(msg));
  }
  // Held for the folder's life: start-up's sweep leaves a held folder alone.
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const std::string why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    remove_tree(name);
    return AppError::io("cannot hold " + name + ": " + why);
  }
  return ScratchFolder(fd, fs::path(name));
}

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept
    : lock_fd_(std::exchange(other.lock_fd_, -1)), path_(std::exchange(other.path_, fs::path())) {}

ScratchFolder::~ScratchFolder() {
  if (!path_.empty()) remove_tree(path_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void sweep_scratch(const fs::path& data_dir) {
  const fs::path root = scratch_root(data_dir);
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) {
    log::warn(kScratchLog, "cannot create " + root.string() + ": " + ec.message());
    return;
  }
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    // Held by a running process: still in use. Held here while it goes, so
    // no process can take it meanwhile.
    const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    log::info(kScratchLog, "removing the leftover " + p.string());
    remove_tree(p);
    if (fd >= 0) ::close(fd);
  }
  if (ec) log::warn(kScratchLog, "cannot read " + root.string() + ": " + ec.message());
}

}  // namespace qalix
