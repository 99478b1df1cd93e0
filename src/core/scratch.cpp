#include "core/scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/ulid.h"

namespace qalix {
namespace fs = std::filesystem;

namespace {

constexpr const char* kScratchLog = "zuq_lib";
constexpr int kMakeAttempts = 8;

AppError scratch_failure(const std::string& what, int err) {
  std::string msg = what + ": " + std::strerror(err);
  if (err == ENOSPC || err == EDQUOT) return AppError::disk_full(std::move(msg));
  return AppError::io(std::move(msg));
}

// Opens <data_dir>/scratch as a real folder, made (with the data folder)
// when missing. A link, a FIFO or a file with other names too in its place
// is removed itself, never what it names, and the folder made anew; a file
// of its own stays (-1, ENOTDIR). -1 with errno on failure.
int open_scratch_root(const fs::path& data_dir) {
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  const int data = ::open(data_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (data < 0) return -1;
  const char* name = "scratch";
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    fd = ::openat(data, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) break;
    struct stat st {};
    if (::fstatat(data, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink <= 1)) {
        errno = ENOTDIR;
        break;
      }
      log::warn(kScratchLog, "removing what stands in place of the folder " + (data_dir / name).string());
      if (::unlinkat(data, name, 0) != 0 && errno != ENOENT) break;
    } else if (errno != ENOENT) {
      break;
    }
    if (::mkdirat(data, name, 0700) != 0 && errno != EEXIST) break;
  }
  const int err = errno;
  ::close(data);
  errno = err;
  return fd;
}

}  // namespace

fs::path scratch_root(const fs::path& data_dir) { return data_dir / "scratch"; }

Result<ScratchFolder> ScratchFolder::make(const fs::path& data_dir) {
  if (data_dir.empty()) return AppError::io("no data folder for temporary files");
  const fs::path root = scratch_root(data_dir);
  const int root_fd = open_scratch_root(data_dir);
  if (root_fd < 0) return scratch_failure("cannot open " + root.string(), errno);
  // Held for the folder's life: start-up's sweep leaves a held folder alone.
  for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
    const std::string name = new_ulid();
    if (auto hold = make_held_folder(root_fd, name, 0700))
      return ScratchFolder(root_fd, std::move(*hold), name, root / name);
    if (errno != EEXIST) break;
  }
  const int err = errno;
  ::close(root_fd);
  return scratch_failure("cannot make a folder under " + root.string(), err);
}

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept
    : root_fd_(std::exchange(other.root_fd_, -1)),
      hold_(std::move(other.hold_)),
      name_(std::exchange(other.name_, std::string())),
      path_(std::exchange(other.path_, fs::path())) {}

ScratchFolder::~ScratchFolder() {
  if (root_fd_ < 0) return;
  if (!name_.empty() && !remove_tree_at(root_fd_, name_))
    log::warn(kScratchLog, "could not remove " + path_.string());
  ::close(root_fd_);
}

void sweep_scratch(const fs::path& data_dir) {
  const fs::path root = scratch_root(data_dir);
  const int fd = open_scratch_root(data_dir);
  if (fd < 0) {
    log::warn(kScratchLog, "cannot open " + root.string() + ": " + std::strerror(errno));
    return;
  }
  const int list_fd = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = list_fd < 0 ? nullptr : ::fdopendir(list_fd);
  if (!d) {
    log::warn(kScratchLog, "cannot read " + root.string() + ": " + std::strerror(errno));
    if (list_fd >= 0) ::close(list_fd);
    ::close(fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  for (const auto& name : names) {
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // A folder or file still held by a running process is in use; it is held
    // here while it goes, so no process can take it meanwhile. Anything else
    // (a link) nobody holds, and goes itself.
    std::optional<EntryHold> hold;
    if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) {
      hold = hold_leftover(fd, name);
      if (!hold) continue;
    }
    log::info(kScratchLog, "removing the leftover " + (root / name).string());
    if (!remove_tree_at(fd, name)) log::warn(kScratchLog, "could not remove " + (root / name).string());
  }
  ::close(fd);
}

}  // namespace qalix
