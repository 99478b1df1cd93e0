#include "core/read_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/temp_names.h"

namespace qalix {

Result<ReadSource> ReadSource::file(std::string_view text, const ReadRule& rule) {
  const AppError refused = AppError::validation(std::string(rule.refusal));
  if (text.empty() || text.find('\0') != std::string_view::npos) return refused;
  std::string owned(text);
  if (!std::filesystem::path(owned).is_absolute()) return refused;
  if (is_unfinished_name(std::filesystem::path(owned).filename().string())) return refused;
  struct stat st {};
  if (::stat(owned.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uintmax_t>(st.st_size) > rule.max_bytes)
    return refused;
  return ReadSource(std::move(owned), rule);
}

std::string ReadSource::extension() const {
  const std::string name = path_.filename().string();
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

OpenedSource::OpenedSource(OpenedSource&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), real_path_(std::move(other.real_path_)) {}

OpenedSource::~OpenedSource() {
  if (fd_ >= 0) ::close(fd_);
}

Result<OpenedSource> ReadSource::open() const {
  const AppError refused = AppError::validation(std::string(rule_.refusal));
  // Without waiting: should a FIFO have taken the file's place since the
  // check, the open must not block. Once open, the file is read without
  // O_NONBLOCK (which means nothing to a regular file anyway).
  const int fd = ::open(text_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refused;
  OpenedSource opened(fd, 0, {});
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > rule_.max_bytes)
    return refused;
  opened.size_ = static_cast<std::uintmax_t>(st.st_size);
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // The name the open file has: a link may lead to an unfinished file.
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (!ec && real.is_absolute()) {
    if (is_unfinished_name(real.filename().string())) return refused;
    opened.real_path_ = real;
  }
  return Result<OpenedSource>(std::move(opened));
}

Result<std::string> ReadSource::read_all() const {
  const OpenedSource opened = QX_TRY(open());
  // The buffer never holds more than the limit and one byte, which tells a
  // file grown past the limit.
  const std::uintmax_t cap = rule_.max_bytes == std::numeric_limits<std::uintmax_t>::max() ? rule_.max_bytes
                                                                                            : rule_.max_bytes + 1;
  std::string data;
  data.resize(static_cast<std::size_t>(opened.size()));
  std::size_t done = 0;
  while (true) {
    if (done == data.size()) {
      if (data.size() >= cap) break;
      data.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(data.size() + 65536, cap)));
    }
    const ssize_t n = ::read(opened.fd(), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return AppError::validation(std::string(rule_.read_failed));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > rule_.max_bytes) return AppError::validation(std::string(rule_.refusal));
  data.resize(done);
  return data;
}

}  // namespace qalix
