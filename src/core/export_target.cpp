#include "core/export_target.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/ulid.h"

namespace qalix {
namespace fs = std::filesystem;

namespace {

// The file inside a new folder that tells a sweep the folder is this
// program's unfinished one; removed just before the folder is named.
constexpr const char* kFolderMark = ".qalix-unfinished";
// Deeper than any real folder tree: the walk up stops there and refuses.
constexpr int kMaxFolderDepth = 4096;
constexpr std::size_t kCopyChunk = 64 * 1024;
// New temporary names tried when other processes' sweeps keep taking them.
constexpr int kNewNameAttempts = 8;

// `p` with links followed and "." / ".." applied, as far as it exists (the
// rest lexically); none when the file system cannot say.
std::optional<fs::path> resolved(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(p, ec);
  if (ec) return std::nullopt;
  return r;
}

// `inner` is `outer` or lies somewhere below it; both resolved.
bool lies_in(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

AppError refused(std::string_view text, std::string_view why) {
  std::string shown(text);
  for (char& c : shown)
    if (c == '\0') c = '?';
  log::warn("zuq_lib", "refused to write to " + shown + ": " + std::string(why));
  return AppError::validation("errors.exportFailed");
}

// The program's own folders as the state names them. The backups folder lies
// in the data folder today; it is named on its own so that the rule does not
// depend on that.
std::vector<fs::path> own_folders(const AppState& state) {
  std::vector<fs::path> own;
  if (!state.data_dir.empty()) own = {state.data_dir, state.data_dir / "backups"};
  if (auto logs = state.shell.log_dir(); logs && !logs->empty()) own.push_back(*logs);
  return own;
}

// The rule shared by files and folders, on the names; gives the resolved path.
Result<fs::path> check_common(const std::vector<fs::path>& own, std::string_view text) {
  if (text.empty()) return refused(text, "no path");
  if (text.find('\0') != std::string_view::npos) return refused(text, "NUL in the path");
  const fs::path given{std::string(text)};
  if (!given.is_absolute()) return refused(text, "not an absolute path");
  const auto target = resolved(given);
  if (!target) return refused(text, "path cannot be resolved");
  for (const auto& dir : own) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(dir, ec);
    const auto d = ec ? std::nullopt : resolved(absolute);
    if (!d) return refused(text, "program folder cannot be resolved");
    if (lies_in(*target, *d)) return refused(text, "inside the program's own folders");
  }
  return *target;
}

struct FolderId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FolderId&) const = default;
};

// Why the open folder `fd` is, or lies below, one of `own`; empty when it
// does not. Walks up through "..", one opened folder at a time, to the root.
std::string inside_own_folder(int fd, const std::vector<fs::path>& own) {
  std::vector<FolderId> ids;
  for (const auto& dir : own) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
      ids.push_back({st.st_dev, st.st_ino});
    } else if (errno != ENOENT) {
      return "program folder cannot be checked: " + std::string(std::strerror(errno));
    }
  }
  int cur = ::openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (cur < 0) return std::string("folder cannot be checked: ") + std::strerror(errno);
  std::string why = "folder too deep to check";
  for (int depth = 0; depth < kMaxFolderDepth; ++depth) {
    struct stat here {};
    if (::fstat(cur, &here) != 0) {
      why = std::string("folder cannot be checked: ") + std::strerror(errno);
      break;
    }
    const FolderId id{here.st_dev, here.st_ino};
    bool own_one = false;
    for (const auto& o : ids) own_one = own_one || o == id;
    if (own_one) {
      why = "the opened folder is, or lies in, one of the program's own folders";
      break;
    }
    const int up = ::openat(cur, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (up < 0) {
      why = std::string("folder above cannot be checked: ") + std::strerror(errno);
      break;
    }
    struct stat above {};
    const bool stat_ok = ::fstat(up, &above) == 0;
    ::close(cur);
    cur = up;
    if (!stat_ok) {
      why = std::string("folder above cannot be checked: ") + std::strerror(errno);
      break;
    }
    if (above.st_dev == here.st_dev && above.st_ino == here.st_ino) {  // the root
      why.clear();
      break;
    }
  }
  ::close(cur);
  return why;
}

// The temporary files and folders of writes under way in this process, by
// name (a ULID makes each name unique): a sweep leaves them alone without
// trying their holds. Writes of other processes are known by their holds.
std::mutex g_live_mu;
std::set<std::string> g_live_temps;

void register_temp(const std::string& temp) {
  std::lock_guard l(g_live_mu);
  g_live_temps.insert(temp);
}

std::string register_new_temp(std::string_view final_name) {
  std::string temp = new_export_temp_name(final_name);
  register_temp(temp);
  return temp;
}

void unregister_temp(const std::string& temp) {
  std::lock_guard l(g_live_mu);
  g_live_temps.erase(temp);
}

bool is_live_temp(const std::string& temp) {
  std::lock_guard l(g_live_mu);
  return g_live_temps.contains(temp);
}

std::function<void(std::string_view)> g_folder_step;

void folder_step(std::string_view step) {
  std::function<void(std::string_view)> fn;
  {
    std::lock_guard l(g_live_mu);
    fn = g_folder_step;
  }
  if (fn) fn(step);
}

AppError io_failure(std::string_view what, int err) {
  std::string msg = std::string(what) + ": " + std::strerror(err);
  if (err == ENOSPC || err == EDQUOT) return AppError::disk_full(std::move(msg));
  return AppError::io(std::move(msg));
}

// A plain name of an entry in a folder: no separator, not "." or "..".
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

Status write_all(int fd, std::string_view bytes, std::string_view what) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_failure(what, errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Status copy_into(int fd, const fs::path& source, std::string_view what) {
  // Without waiting: a name swapped for a FIFO since it was listed never
  // holds the copy up.
  const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return io_failure("cannot read " + source.string(), errno);
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return io_failure("cannot read " + source.string(), EINVAL);
  }
  std::vector<char> buf(kCopyChunk);
  Status out;
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      out = io_failure("cannot read " + source.string(), errno);
      break;
    }
    if (n == 0) break;
    out = write_all(fd, std::string_view(buf.data(), static_cast<std::size_t>(n)), what);
    if (!out) break;
  }
  ::close(in);
  return out;
}

// Removes the folder `name` in `dir` with the files directly in it; a
// sub-folder in it (which this program never makes) keeps it there.
void remove_folder(int dir, const std::string& name) {
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    if (DIR* d = ::fdopendir(fd)) {
      std::vector<std::string> entries;
      while (const dirent* e = ::readdir(d)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") entries.emplace_back(n);
      }
      // The mark last: a folder left half emptied by a kill is still known
      // as this program's.
      for (const auto& n : entries)
        if (n != kFolderMark) (void)::unlinkat(::dirfd(d), n.c_str(), 0);
      (void)::unlinkat(::dirfd(d), kFolderMark, 0);
      ::closedir(d);
    } else {
      ::close(fd);
    }
  }
  if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
    log::warn("zuq_lib", "could not remove the unfinished folder " + name + ": " + std::strerror(errno));
}

// The folder `name` in `dir` (not a link) holds the mark file of a new
// folder of this program.
bool holds_folder_mark(int dir, const std::string& name) {
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool marked = ::fstatat(fd, kFolderMark, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return marked;
}

void sweep_folder(int dir, const fs::path& shown) {
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return;
  }
  std::vector<std::string> leftovers;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (is_export_temp_name(name) && !is_live_temp(name)) leftovers.push_back(name);
  }
  ::closedir(d);
  for (const auto& name : leftovers) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    // A write under way, of this program in any process, holds its file or
    // folder; a leftover is held here while it goes.
    const auto hold = hold_leftover(dir, name);
    if (!hold) continue;
    if (S_ISDIR(st.st_mode)) {
      // Only a folder this program began: its mark file is inside, or
      // nothing at all (made, and killed before its mark).
      if (holds_folder_mark(dir, name)) {
        log::info("zuq_lib", "removing the unfinished " + (shown / name).string());
        remove_folder(dir, name);
      } else if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0) {
        log::info("zuq_lib", "removed the empty unfinished " + (shown / name).string());
      }
    } else if (S_ISREG(st.st_mode)) {
      log::info("zuq_lib", "removing the unfinished " + (shown / name).string());
      if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT)
        log::warn("zuq_lib", "could not remove " + (shown / name).string() + ": " + std::strerror(errno));
    }
  }
}

void sync_fd(int fd) { (void)::fsync(fd); }

}  // namespace

// ---- the rule -------------------------------------------------------------

Result<ExportTarget> ExportTarget::file(const AppState& state, std::string_view text) {
  auto own = own_folders(state);
  const fs::path target = QX_TRY(check_common(own, text));
  const fs::path given{std::string(text)};
  std::error_code ec;
  if (!given.has_filename() || !target.has_filename() || fs::is_directory(target, ec) ||
      !plain_name(given.filename().string()))
    return refused(text, "not a file name");
  // A name a writer gives a file before it is whole: no reader would take
  // the file, and a sweep would remove it as a leftover.
  if (is_unfinished_name(given.filename().string())) return refused(text, "the name of an unfinished file");
  return ExportTarget(given, std::move(own), state.data_dir, true);
}

Result<ExportTarget> ExportTarget::folder(const AppState& state, std::string_view text) {
  if (text.empty()) return AppError::validation("errors.backupFolder");
  auto own = own_folders(state);
  // A folder target says what it is refused as: a folder that cannot be
  // written to.
  if (!check_common(own, text)) return AppError::validation("errors.backupFolder");
  const fs::path given{std::string(text)};
  std::error_code ec;
  if (!fs::is_directory(given, ec)) return AppError::validation("errors.backupFolder");
  return ExportTarget(given, std::move(own), state.data_dir, false);
}

Result<ExportFolder> ExportTarget::open_checked() const {
  const fs::path dir = is_file_ ? path_.parent_path() : path_;
  const std::string name = is_file_ ? path_.filename().string() : std::string();
  const std::string text = path_.string();
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return refused(text, std::string("folder cannot be opened: ") + std::strerror(errno));
  ExportFolder folder(fd, dir, name);
  if (const std::string why = inside_own_folder(fd, own_); !why.empty()) return refused(text, why);
  if (is_file_) {
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
      return refused(text, "a folder has that name");
  }
  return Result<ExportFolder>(std::move(folder));
}

Result<ExportFolder> ExportTarget::open() const {
  auto folder = QX_TRY(open_checked());
  folder.sweep_leftovers();
  return Result<ExportFolder>(std::move(folder));
}

Result<bool> ExportTarget::finish_leftover(std::string_view temp) const {
  if (!is_file_ || !is_export_temp_of(temp, path_.filename().string()))
    return refused(path_.string(), "not the target's own temporary file: " + std::string(temp));
  const auto folder = QX_TRY(open_checked());
  const std::string temp_name(temp), final_name = folder.file_name();
  struct stat st {};
  if (::fstatat(folder.fd_, temp_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    folder.sweep_leftovers();
    return false;
  }
  if (::renameat(folder.fd_, temp_name.c_str(), folder.fd_, final_name.c_str()) != 0)
    return io_failure("cannot rename " + (folder.path() / temp_name).string() + " to " + final_name, errno);
  sync_fd(folder.fd_);
  folder.sweep_leftovers();
  return true;
}

// ---- the opened folder ----------------------------------------------------

ExportFolder::ExportFolder(ExportFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), file_name_(std::move(other.file_name_)) {}

ExportFolder::~ExportFolder() {
  if (fd_ >= 0) ::close(fd_);
}

Result<ExportFile> ExportFolder::begin_file(std::string_view name) const {
  const std::string final_name(name.empty() ? std::string_view(file_name_) : name);
  if (!plain_name(final_name)) return AppError::io("not a file name: " + final_name);
  const int dir = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (dir < 0) return io_failure("cannot use " + path_.string(), errno);
  for (int attempt = 1;; ++attempt) {
    const std::string temp = register_new_temp(final_name);
    auto hold = make_held_file(fd_, temp, 0644);
    // The file is written through a descriptor of its own, so closing it
    // once written leaves the hold in place until the file has its name.
    const int fd = hold ? ::fcntl(hold->fd(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd >= 0) return ExportFile(dir, fd, std::move(*hold), path_, final_name, temp);
    const int err = errno;
    if (hold) (void)::unlinkat(fd_, temp.c_str(), 0);
    unregister_temp(temp);
    // EEXIST: another process's sweep took the new file first.
    if (err != EEXIST || attempt == kNewNameAttempts) {
      ::close(dir);
      return io_failure("cannot create " + (path_ / temp).string(), err);
    }
  }
}

Status ExportFolder::put_file(std::string_view bytes, std::string_view name) const {
  auto file = QX_TRY(begin_file(name));
  QX_CHECK(file.write(bytes));
  QX_CHECK(file.finish());
  return file.place();
}

Result<NewFolder> ExportFolder::begin_folder(std::string_view name, const RecordTemp& record) const {
  const std::string final_name(name);
  if (!plain_name(final_name)) return AppError::io("not a folder name: " + final_name);
  const int parent = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (parent < 0) return io_failure("cannot use " + path_.string(), errno);
  std::string temp, ulid;
  std::optional<EntryHold> hold;
  for (int attempt = 1; !hold; ++attempt) {
    ulid = new_ulid();
    if (Status recorded = record(ulid); !recorded) {
      ::close(parent);
      return recorded.error();
    }
    folder_step("recorded");
    temp = export_temp_name(final_name, ulid);
    register_temp(temp);
    hold = make_held_folder(fd_, temp, 0755);
    if (hold) {
      folder_step("made");
      break;
    }
    const int err = errno;
    unregister_temp(temp);
    // EEXIST: another process's sweep took the new folder first.
    if (err != EEXIST || attempt == kNewNameAttempts) {
      ::close(parent);
      return io_failure("cannot create " + (path_ / temp).string(), err);
    }
  }
  const int fd = ::fcntl(hold->fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    const int err = errno;
    remove_folder(fd_, temp);
    ::close(parent);
    unregister_temp(temp);
    return io_failure("cannot open " + (path_ / temp).string(), err);
  }
  // The mark that lets a later sweep tell this folder from a person's.
  const int mark = ::openat(fd, kFolderMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (mark < 0) {
    const int err = errno;
    ::close(fd);
    remove_folder(fd_, temp);
    ::close(parent);
    unregister_temp(temp);
    return io_failure("cannot mark " + (path_ / temp).string(), err);
  }
  ::close(mark);
  folder_step("marked");
  return NewFolder(parent, fd, std::move(*hold), path_, final_name, temp, ulid);
}

void ExportFolder::remove_temps_of(std::string_view ulid) const {
  std::vector<std::string> names;
  {
    const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!d) {
      if (fd >= 0) ::close(fd);
      return;
    }
    while (const dirent* e = ::readdir(d))
      if (is_export_temp_with(e->d_name, ulid) && !is_live_temp(e->d_name)) names.emplace_back(e->d_name);
    ::closedir(d);
  }
  for (const auto& name : names) {
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Held while it goes: a write under way, in any process, keeps it.
    std::optional<EntryHold> hold;
    if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) {
      hold = hold_leftover(fd_, name);
      if (!hold) continue;
    }
    log::info("zuq_lib", "removing the unfinished " + (path_ / name).string());
    if (S_ISDIR(st.st_mode)) {
      remove_folder(fd_, name);
    } else if (::unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT) {
      log::warn("zuq_lib", "could not remove " + (path_ / name).string() + ": " + std::strerror(errno));
    }
  }
}

void ExportFolder::sweep_leftovers() const { sweep_folder(fd_, path_); }

// ---- a file being written -------------------------------------------------

ExportFile::ExportFile(int dir_fd, int fd, EntryHold hold, fs::path folder_path, std::string final_name,
                       std::string temp_name)
    : dir_fd_(dir_fd),
      fd_(fd),
      hold_(std::move(hold)),
      folder_path_(std::move(folder_path)),
      final_(std::move(final_name)),
      temp_(std::move(temp_name)) {}

ExportFile::ExportFile(ExportFile&& other) noexcept
    : dir_fd_(std::exchange(other.dir_fd_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      hold_(std::move(other.hold_)),
      folder_path_(std::move(other.folder_path_)),
      final_(std::move(other.final_)),
      temp_(std::move(other.temp_)),
      done_(std::exchange(other.done_, true)) {}

ExportFile::~ExportFile() {
  if (!done_) discard();
  if (fd_ >= 0) ::close(fd_);
  if (dir_fd_ >= 0) ::close(dir_fd_);
  unregister_temp(temp_);
}

Status ExportFile::write(std::string_view bytes) {
  if (fd_ < 0) return AppError::io("the file " + temp_ + " is closed");
  return write_all(fd_, bytes, "cannot write " + temp_path().string());
}

Status ExportFile::copy_from(const fs::path& source) {
  if (fd_ < 0) return AppError::io("the file " + temp_ + " is closed");
  return copy_into(fd_, source, "cannot write " + temp_path().string());
}

Status ExportFile::finish() {
  if (fd_ < 0) return AppError::io("the file " + temp_ + " is closed");
  const int fd = std::exchange(fd_, -1);
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return io_failure("cannot flush " + temp_path().string(), err);
  }
  if (::close(fd) != 0) return io_failure("cannot close " + temp_path().string(), errno);
  return {};
}

Status ExportFile::check_placeable() const {
  // A rename never replaces a folder, nor crosses into what is mounted over
  // the final name: both are known now, before the caller commits to it.
  struct stat there {};
  if (::fstatat(dir_fd_, final_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return io_failure("cannot check " + final_path().string(), errno);
  }
  if (S_ISDIR(there.st_mode)) return io_failure("cannot replace " + final_path().string(), EISDIR);
  struct stat temp {};
  if (::fstatat(dir_fd_, temp_.c_str(), &temp, AT_SYMLINK_NOFOLLOW) != 0)
    return io_failure("cannot check " + temp_path().string(), errno);
  if (temp.st_dev != there.st_dev) return io_failure("cannot replace " + final_path().string(), EXDEV);
  return {};
}

Status ExportFile::place() {
  if (::renameat(dir_fd_, temp_.c_str(), dir_fd_, final_.c_str()) != 0) {
    const int err = errno;
    discard();
    return io_failure("cannot rename " + temp_path().string() + " to " + final_, err);
  }
  done_ = true;
  sync_fd(dir_fd_);
  return {};
}

Result<bool> ExportFile::place_as_new(std::string_view name) {
  const std::string wanted(name);
  if (!plain_name(wanted)) return AppError::io("not a file name: " + wanted);
  if (::renameat2(dir_fd_, temp_.c_str(), dir_fd_, wanted.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) return io_failure("cannot rename " + temp_path().string(), errno);
    // A file system without the flag: look, then rename.
    struct stat st {};
    if (::fstatat(dir_fd_, wanted.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return false;
    if (::renameat(dir_fd_, temp_.c_str(), dir_fd_, wanted.c_str()) != 0)
      return io_failure("cannot rename " + temp_path().string(), errno);
  }
  final_ = wanted;
  done_ = true;
  sync_fd(dir_fd_);
  return true;
}

void ExportFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (dir_fd_ >= 0 && !temp_.empty() && ::unlinkat(dir_fd_, temp_.c_str(), 0) != 0 && errno != ENOENT)
    log::warn("zuq_lib", "could not remove " + temp_path().string() + ": " + std::strerror(errno));
  done_ = true;
}

// ---- a new folder ---------------------------------------------------------

NewFolder::NewFolder(int parent_fd, int fd, EntryHold hold, fs::path folder_path, std::string final_name,
                     std::string temp_name, std::string ulid)
    : parent_fd_(parent_fd),
      fd_(fd),
      hold_(std::move(hold)),
      folder_path_(std::move(folder_path)),
      final_(std::move(final_name)),
      temp_(std::move(temp_name)),
      ulid_(std::move(ulid)) {}

NewFolder::NewFolder(NewFolder&& other) noexcept
    : parent_fd_(std::exchange(other.parent_fd_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      hold_(std::move(other.hold_)),
      folder_path_(std::move(other.folder_path_)),
      final_(std::move(other.final_)),
      temp_(std::move(other.temp_)),
      ulid_(std::move(other.ulid_)),
      done_(std::exchange(other.done_, true)) {}

NewFolder::~NewFolder() {
  if (fd_ >= 0) ::close(fd_);
  if (!done_ && parent_fd_ >= 0) remove_folder(parent_fd_, temp_);
  if (parent_fd_ >= 0) ::close(parent_fd_);
  unregister_temp(temp_);
}

Status NewFolder::put_file(std::string_view name, std::string_view bytes) {
  const std::string n(name);
  if (!plain_name(n)) return AppError::io("not a file name: " + n);
  const std::string shown = (folder_path_ / final_ / n).string();
  const int fd = ::openat(fd_, n.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return io_failure("cannot write " + shown, errno);
  Status out = write_all(fd, bytes, "cannot write " + shown);
  if (out && ::fsync(fd) != 0) out = io_failure("cannot flush " + shown, errno);
  if (::close(fd) != 0 && out) out = io_failure("cannot close " + shown, errno);
  return out;
}

Status NewFolder::copy_file(std::string_view name, const fs::path& source) {
  const std::string n(name);
  if (!plain_name(n)) return AppError::io("not a file name: " + n);
  const std::string shown = (folder_path_ / final_ / n).string();
  const int fd = ::openat(fd_, n.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return io_failure("cannot write " + shown, errno);
  Status out = copy_into(fd, source, "cannot write " + shown);
  if (out && ::fsync(fd) != 0) out = io_failure("cannot flush " + shown, errno);
  if (::close(fd) != 0 && out) out = io_failure("cannot close " + shown, errno);
  return out;
}

Status NewFolder::place() {
  // The folder loses its mark just before it takes its name, so a kill
  // never leaves the mark in a folder under its name. Between the two the
  // folder is known as this program's by its temporary name, which the
  // write recorded (ExportFolder::begin_folder).
  const std::string shown = final_path().string();
  sync_fd(fd_);
  if (::unlinkat(fd_, kFolderMark, 0) != 0 && errno != ENOENT)
    return io_failure("cannot unmark " + (folder_path_ / temp_).string(), errno);
  sync_fd(fd_);
  folder_step("unmarked");
  auto named = [&]() -> Status {
    done_ = true;
    sync_fd(parent_fd_);
    folder_step("named");
    return {};
  };
  if (::renameat(parent_fd_, temp_.c_str(), parent_fd_, final_.c_str()) == 0) return named();
  if (errno != ENOTEMPTY && errno != EEXIST) return io_failure("cannot name " + shown, errno);
  // A folder of that name with something in it: the new one takes its place
  // in one step, and the old one, now under the recorded temporary name,
  // goes.
  if (::renameat2(parent_fd_, temp_.c_str(), parent_fd_, final_.c_str(), RENAME_EXCHANGE) == 0) {
    (void)named();
    remove_folder(parent_fd_, temp_);
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS) return io_failure("cannot name " + shown, errno);
  // A file system without the exchange: the old folder moves to a recorded
  // temporary name of its own first (the next start removes it should the
  // program stop here).
  const std::string aside = export_temp_name(final_ + "-replaced", ulid_);
  register_temp(aside);
  if (::renameat(parent_fd_, final_.c_str(), parent_fd_, aside.c_str()) != 0) {
    const int err = errno;
    unregister_temp(aside);
    return io_failure("cannot move " + shown + " aside", err);
  }
  if (::renameat(parent_fd_, temp_.c_str(), parent_fd_, final_.c_str()) != 0) {
    const int err = errno;
    (void)::renameat(parent_fd_, aside.c_str(), parent_fd_, final_.c_str());
    unregister_temp(aside);
    return io_failure("cannot name " + shown, err);
  }
  (void)named();
  remove_folder(parent_fd_, aside);
  unregister_temp(aside);
  return {};
}

// ---- temporary names ------------------------------------------------------

void set_folder_step_for_testing(std::function<void(std::string_view step)> fn) {
  std::lock_guard l(g_live_mu);
  g_folder_step = std::move(fn);
}

void sweep_export_leftovers(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  sweep_folder(fd, dir);
  ::close(fd);
}

}  // namespace qalix
