#include "ota/durable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace gw::ota {

namespace {

Error system_error(const std::filesystem::path& path, int code) {
  return diagnostic(path.string() + ": " + std::strerror(code));
}

// Flushes and closes `fd`; the first failure of the two is returned.
Result<void> sync_and_close(int fd, const std::filesystem::path& path) {
  const bool synced = ::fsync(fd) == 0;
  const int saved = errno;
  const bool closed = ::close(fd) == 0;
  if (!synced) return system_error(path, saved);
  if (!closed) return system_error(path, errno);
  return {};
}

}  // namespace

Result<void> sync_path(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return system_error(path, errno);
  return sync_and_close(fd, path);
}

Result<void> write_durably(const std::filesystem::path& path, std::string_view content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return system_error(path, errno);
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      return system_error(path, saved);
    }
    written += static_cast<std::size_t>(n);
  }
  return sync_and_close(fd, path);
}

Result<void> create_directories_durably(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return {};
  const auto parent = path.parent_path();
  if (!parent.empty() && parent != path) {
    if (auto made = create_directories_durably(parent); !made) return made;
  }
  if (::mkdir(path.c_str(), 0755) != 0) {
    const int saved = errno;
    if (saved != EEXIST || !std::filesystem::is_directory(path, ec)) return system_error(path, saved);
  }
  return sync_path(parent.empty() ? std::filesystem::path(".") : parent);
}

}  // namespace gw::ota
