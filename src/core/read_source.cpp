#include "core/read_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qalix {

Result<ReadSource> ReadSource::file(std::string_view text, const ReadRule& rule) {
  const AppError refused = AppError::validation(std::string(rule.refusal));
  if (text.empty() || text.find('\0') != std::string_view::npos) return refused;
  std::string owned(text);
  if (!std::filesystem::path(owned).is_absolute()) return refused;
  struct stat st {};
  if (::stat(owned.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uintmax_t>(st.st_size) > rule.max_bytes)
    return refused;
  return ReadSource(std::move(owned), rule);
}

Result<std::string> ReadSource::read_all() const {
  const auto refused = [&] { return AppError::validation(std::string(rule_.refusal)); };
  // Without waiting: should a FIFO have taken the file's place since the
  // check, the open must not block.
  const int fd = ::open(text_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refused();
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > rule_.max_bytes) {
    ::close(fd);
    return refused();
  }
  // The buffer never holds more than the limit and one byte, which tells a
  // file grown past the limit.
  const std::uintmax_t cap = rule_.max_bytes == std::numeric_limits<std::uintmax_t>::max() ? rule_.max_bytes
                                                                                            : rule_.max_bytes + 1;
  std::string data;
  data.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (true) {
    if (done == data.size()) {
      if (data.size() >= cap) break;
      data.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(data.size() + 65536, cap)));
    }
    const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return AppError::validation(std::string(rule_.read_failed));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (done > rule_.max_bytes) return refused();
  data.resize(done);
  return data;
}

}  // namespace qalix
