/*
 * Temporary entries are named by a mark and a ULID, and held by an flock on an open descriptor,
 * which the system drops when the process ends. Makers lock what they have just created; cleaners
 * must win the same lock before removing a file or folder. After locking, both compare the
 * descriptor with the name, since the entry may have been removed or replaced in between. Entries
 * are reached relative to an opened folder and without following links.
 */
#include "core/temp_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "core/ulid.h"

namespace qalix {
namespace {

constexpr std::string_view kOwnMark = ".qalix-tmp-";
constexpr std::string_view kEarlierMark = ".tmp-";
constexpr std::size_t kUlidLength = 26;
// Upper case only, so a name ending in a lower-case ULID is not recognised as a temporary one.
constexpr std::string_view kUlidAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Deeper than any folder this program makes: removal stops there.
constexpr int kMaxRemovalDepth = 64;

// The length of the final name in `name` = <final><mark><ULID>, or npos.
std::size_t final_length(std::string_view name, std::string_view mark) {
  const std::size_t tail = mark.size() + kUlidLength;
  // An empty final name is refused too. "a.csv" with the own mark and a ULID has 5 + 11 + 26 = 42
  // characters; the tail is 37, so the result is 5.
  if (name.size() <= tail) return std::string_view::npos;
  if (name.substr(name.size() - tail, mark.size()) != mark) return std::string_view::npos;
  for (char c : name.substr(name.size() - kUlidLength))
    if (kUlidAlphabet.find(c) == std::string_view::npos) return std::string_view::npos;
  return name.size() - tail;
}

}  // namespace

std::string new_export_temp_name(std::string_view final_name) { return export_temp_name(final_name, new_ulid()); }

std::string export_temp_name(std::string_view final_name, std::string_view ulid) {
  return std::string(final_name) + std::string(kOwnMark) + std::string(ulid);
}

bool is_export_temp_with(std::string_view name, std::string_view ulid) {
  // The length is checked first because ends_with would accept an empty or partial ULID.
  return ulid.size() == kUlidLength && is_export_temp_name(name) && name.ends_with(ulid);
}

bool is_export_temp_name(std::string_view name) { return final_length(name, kOwnMark) != std::string_view::npos; }

bool is_export_temp_of(std::string_view temp, std::string_view final_name) {
  if (final_name.empty() || !temp.starts_with(final_name)) return false;
  // Comparing the lengths makes the match exact: a temporary name of "a.csv.bak" also starts with
  // "a.csv", but its final part is longer.
  return final_length(temp, kOwnMark) == final_name.size() || final_length(temp, kEarlierMark) == final_name.size();
}

bool is_unfinished_name(std::string_view name) {
  if (is_export_temp_name(name) || final_length(name, kEarlierMark) != std::string_view::npos) return true;
  // These names carry no ULID, so the suffix alone decides, and something must stand before it.
  for (std::string_view sfx : {".db.tmp", ".db.tmp-journal", ".db.tmp-wal", ".db.tmp-shm"})
    if (name.size() > sfx.size() && name.ends_with(sfx)) return true;
  return false;
}

// The source is left with -1, so exactly one object closes the descriptor and thereby ends the
// hold.
EntryHold::EntryHold(EntryHold&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

EntryHold& EntryHold::operator=(EntryHold&& other) noexcept {
  if (this != &other) {
    // The hold already owned is given up before the new one is taken over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

EntryHold::~EntryHold() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// It never waits: a lock held elsewhere gives false at once, and only an interrupting signal
// causes another try.
bool locks_now(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return false;
  return true;
}

// `fd` is still the entry `name` of `dir`.
bool still_named(int dir, const std::string& name, int fd) {
  struct stat open_one {}, named {};
  if (::fstat(fd, &open_one) != 0 || ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
  // Device and inode together identify the entry, so a new file made under the same name does not
  // pass for the opened one.
  return open_one.st_dev == named.st_dev && open_one.st_ino == named.st_ino;
}

// Holds the entry just made as `fd`. A sweep may have taken it between its
// making and this hold: then it is held by that sweep, or already gone, and
// the maker lets it be and reports EEXIST.
std::optional<EntryHold> hold_new(int dir, const std::string& name, int fd) {
  EntryHold hold(fd);
  // The order matters: the name is compared only once the lock is held, because a remover that had
  // the lock earlier may have unlinked the entry.
  if (!locks_now(fd) || !still_named(dir, name, fd)) {
    errno = EEXIST;
    return std::nullopt;
  }
  return hold;
}

}  // namespace

std::optional<EntryHold> make_held_file(int dir, const std::string& name, mode_t mode) {
  // O_EXCL makes an existing name fail, even a link, so an entry made by somebody else is never
  // taken over.
  const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return std::nullopt;
  return hold_new(dir, name, fd);
}

std::optional<EntryHold> make_held_folder(int dir, const std::string& name, mode_t mode) {
  if (::mkdirat(dir, name.c_str(), mode) != 0) return std::nullopt;
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // unlinkat may change errno, so the reason the open failed is kept for the caller.
    const int err = errno;
    (void)::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    errno = err;
    return std::nullopt;
  }
  return hold_new(dir, name, fd);
}

std::optional<EntryHold> hold_leftover(int dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  // O_NONBLOCK keeps the open from hanging if a FIFO has replaced the entry since the check above.
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  if (S_ISDIR(st.st_mode)) {
    flags |= O_RDONLY | O_DIRECTORY;
  } else if (S_ISREG(st.st_mode)) {
    flags |= O_RDONLY;
  } else {
    return std::nullopt;
  }
  const int fd = ::openat(dir, name.c_str(), flags);
  if (fd < 0) return std::nullopt;
  EntryHold hold(fd);
  // On failure the local hold closes the descriptor, and the entry is left as it is.
  if (!locks_now(fd) || !still_named(dir, name, fd)) return std::nullopt;
  return hold;
}

namespace {

bool remove_below(int dir, const std::string& name, int depth) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  // Anything but a folder is unlinked by name, so a link goes and its target stays. An entry
  // already gone counts as success.
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT;
  if (depth >= kMaxRemovalDepth) return false;
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // On success the stream owns the descriptor and closedir closes it; only the failure branch
  // closes it by hand.
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return false;
  }
  // The names are collected before anything is removed, so the listing is not read while it
  // changes.
  std::vector<std::string> entries;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") entries.emplace_back(n);
  }
  // Single failures need no tracking: whatever remains makes the removal of this folder fail
  // below, and that gives the result.
  for (const auto& n : entries) (void)remove_below(::dirfd(d), n, depth + 1);
  ::closedir(d);
  return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace

bool remove_tree_at(int dir, const std::string& name) {
  // Only a plain entry name is accepted, so removal cannot start at the folder itself, its parent
  // or a path leading elsewhere.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  return remove_below(dir, name, 0);
}

bool remove_leftover(int dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  // Links, FIFOs and the like cannot be held by hold_leftover, so they are unlinked without a
  // hold.
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return remove_tree_at(dir, name);
  // Held while it goes, so no writer can take it meanwhile.
  const auto hold = hold_leftover(dir, name);
  // No hold usually means a living process still has the entry; it stays and the caller gets
  // false.
  if (!hold) return false;
  return remove_tree_at(dir, name);
}

bool remove_leftover(const std::filesystem::path& dir, const std::string& name) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool gone = remove_leftover(fd, name);
  ::close(fd);
  return gone;
}

}  // namespace qalix
