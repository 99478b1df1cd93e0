/*
 * Writes formatted lines through spdlog to standard output and to one file of limited size. A
 * record passes from write, which stamps and formats it, through the current logger to that
 * logger's sinks. Logger and directory sit in one shared state behind a mutex. init and shutdown
 * put a whole new logger there instead of altering the old one, and write takes its own reference
 * and logs after the mutex is released, relying on the sinks' own locking.
 */
#include "core/log.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace qalix::log {
namespace {

// Opens the log file `path` to append to it: a regular file of its own,
// reached without following a link and without waiting (a FIFO's open would
// block the start). Anything else under the name (a link, a FIFO, a file
// that has other names too, an empty folder) is removed itself, never
// written, and the file made anew; so is a file of `limit` bytes or more.
// Null when no file can be opened so.
std::FILE* open_own_log(const std::filesystem::path& path, std::uintmax_t limit) {
  bool fresh = false;
  // Something may appear under the name again between the removal and the next open, hence more
  // than one try, with a bound.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // The first try accepts an existing file, which keeps earlier records. After a removal, O_EXCL
    // lets the open succeed only on a file this very call creates.
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (fresh ? O_EXCL : 0);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd >= 0) {
      struct stat st {};
      // Asked of the descriptor, not the name, so the answer concerns the file actually opened
      // even if the name changes meanwhile.
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
          static_cast<std::uintmax_t>(st.st_size) < limit) {
        (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // From here the stream owns the descriptor, and fclose closes both.
        if (std::FILE* f = ::fdopen(fd, "ab")) return f;
      }
      ::close(fd);
    } else if (errno != ELOOP && errno != ENXIO && errno != EISDIR && errno != EEXIST && errno != EACCES) {
      // Other errors, such as ENOENT for a missing folder, would not be cured by removing what
      // stands at the name.
      return nullptr;
    }
    struct stat st {};
    // ENOENT from unlink is fine, as the name is then free anyway. A folder with something in it
    // makes rmdir fail and ends the search.
    if (::lstat(path.c_str(), &st) == 0 && ::unlink(path.c_str()) != 0 &&
        !(S_ISDIR(st.st_mode) && ::rmdir(path.c_str()) == 0) && errno != ENOENT)
      return nullptr;
    fresh = true;
  }
  return nullptr;
}

// One file, restarted when a record would take it past the limit.
class SingleFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit SingleFileSink(std::filesystem::path path) : path_(std::move(path)) {}
  ~SingleFileSink() override { close(); }

  bool open(std::string* err) {
    file_ = open_own_log(path_, kLogFileLimit);
    if (!file_) {
      if (err) *err = "cannot open log file " + path_.string();
      return false;
    }
    struct stat st {};
    // Counting starts from what earlier runs left in the file, because it is opened for appending.
    size_ = ::fstat(::fileno(file_), &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
    return true;
  }

 protected:
  // Runs under the base sink's mutex, which guards file_ and size_. It writes the payload itself
  // and not the logger's pattern, so the line feed is added here.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (!file_) return;
    const std::size_t len = msg.payload.size() + 1;
    // With 1999990 bytes in the file, a payload of 9 plus its line feed fills it to exactly
    // 2000000 and stays; a payload of 10 starts a new file.
    if (size_ + len > kLogFileLimit) {
      close();
      (void)::unlink(path_.c_str());
      file_ = open_own_log(path_, kLogFileLimit);
      size_ = 0;
      if (!file_) return;
    }
    std::fwrite(msg.payload.data(), 1, msg.payload.size(), file_);
    std::fputc('\n', file_);
    // Flushed per record, so that a crash of the program does not lose lines still in the stream's
    // buffer.
    std::fflush(file_);
    size_ += len;
  }
  void flush_() override {
    if (file_) std::fflush(file_);
  }

 private:
  void close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::uintmax_t size_ = 0;
};

struct Logger {
  std::mutex mu;
  std::shared_ptr<spdlog::logger> logger;
  std::filesystem::path dir;
};

// A local static is built on first use, thread-safely, so logging works even from other static
// initialisers.
Logger& state() {
  static Logger l;
  return l;
}

std::shared_ptr<spdlog::logger> make_logger(std::vector<spdlog::sink_ptr> sinks) {
  auto lg = std::make_shared<spdlog::logger>("qalix", sinks.begin(), sinks.end());
  lg->set_pattern("%v");  // the line is formatted by format_line
  lg->set_level(spdlog::level::info);
  return lg;
}

// Returns a shared pointer by value: the caller's logger and its sinks live on even if init or
// shutdown replaces them during the write.
std::shared_ptr<spdlog::logger> current() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  if (!s.logger) s.logger = make_logger({std::make_shared<spdlog::sinks::stdout_sink_mt>()});
  return s.logger;
}

const char* level_name(Level l) {
  switch (l) {
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  return "INFO";
}

}  // namespace

std::string format_line(std::int64_t unix_ms, std::string_view target, Level level, std::string_view msg) {
  std::time_t secs = static_cast<std::time_t>(unix_ms / 1000);
  // Division truncates towards zero, so times before 1970 need rounding down: -1500 gives -1,
  // corrected to -2.
  if (unix_ms < 0 && unix_ms % 1000 != 0) --secs;
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d]", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string line(stamp);
  line += '[';
  line += target;
  line += "][";
  line += level_name(level);
  line += "] ";
  line += msg;
  return line;
}

bool init(const std::filesystem::path& dir, bool to_stdout, std::string* err) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    if (err) *err = "cannot create log directory " + dir.string() + ": " + ec.message();
    return false;
  }
  auto file = std::make_shared<SingleFileSink>(dir / kLogFileName);
  // Opened before the shared state is touched, so a failure leaves the previous logger and
  // directory in use.
  if (!file->open(err)) return false;
  std::vector<spdlog::sink_ptr> sinks;
  if (to_stdout) sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
  sinks.push_back(file);
  auto& s = state();
  std::lock_guard lock(s.mu);
  s.logger = make_logger(std::move(sinks));
  s.dir = dir;
  return true;
}

void shutdown() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  // The old file is closed when the last write still holding the former logger lets go of it.
  s.logger = make_logger({std::make_shared<spdlog::sinks::stdout_sink_mt>()});
  s.dir.clear();
}

std::filesystem::path directory() {
  auto& s = state();
  std::lock_guard lock(s.mu);
  return s.dir;
}

void write(Level level, std::string_view target, std::string_view msg) {
  if (level == Level::Debug) return;
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  auto lg = current();
  auto spd = level == Level::Error ? spdlog::level::err : level == Level::Warn ? spdlog::level::warn : spdlog::level::info;
  // The line is passed as an argument, not as the format string, so braces in a message are
  // printed as they are.
  lg->log(spd, "{}", format_line(now, target, level, msg));
}

}  // namespace qalix::log
