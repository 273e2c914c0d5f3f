#include "ota/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "ota/durable.h"

namespace gw::ota {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kInputBlock = 32 * 1024;

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Hands the archive to the gzip decompressor in blocks of its input size.
la_ssize_t read_block(archive*, void* client, const void** buffer) {
  auto& rest = *static_cast<std::string_view*>(client);
  const auto block = rest.substr(0, std::min(kInputBlock, rest.size()));
  rest.remove_prefix(block.size());
  *buffer = block.data();
  return static_cast<la_ssize_t>(block.size());
}

bool is_drive_prefix(std::string_view component) {
  return component.size() == 2 && component[1] == ':' &&
         ((component[0] >= 'a' && component[0] <= 'z') || (component[0] >= 'A' && component[0] <= 'Z'));
}

// The entry's path below the destination: leading "/" and a drive part after
// them are dropped, "." and empty components skipped. nullopt when it climbs out.
std::optional<fs::path> relative_entry_path(std::string_view path) {
  fs::path relative;
  bool leading = true;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto component = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (component.empty() || component == ".") continue;
    const bool drive = leading && is_drive_prefix(component);
    leading = false;
    if (drive) continue;
    if (component == "..") return std::nullopt;
    relative /= component;
  }
  return relative;
}

std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string archive_message(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unreadable archive";
}

// The folders whose entries the unpack changed, flushed once it is done.
using Folders = std::set<fs::path>;
// The files it wrote, flushed once it is done too: flushing each as soon as
// it is written makes every file wait for a journal commit of its own, while
// one pass at the end finds most of the data on disk already and commits the
// new entries together.
using Files = std::vector<fs::path>;

Result<void> make_directories(const fs::path& destination, const fs::path& relative, Folders& touched) {
  // Created one level at a time with mkdir, which never follows a link, so
  // a component that exists as anything but a directory stops the unpack.
  fs::path current = destination;
  for (const auto& component : relative) {
    current /= component;
    if (::mkdir(current.c_str(), 0755) != 0 && errno != EEXIST) {
      return diagnostic(current.string() + ": " + std::strerror(errno));
    }
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return diagnostic(current.string() + ": not a directory");
    }
    touched.insert(current);
  }
  return {};
}

// Writes the entry's data, taking it from `bytes_left`, and starts writing it
// out to disk while the unpack goes on.
Result<void> write_entry_file(archive* a, const fs::path& path, std::uint64_t& bytes_left, const std::string& too_large,
                              mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return diagnostic(path.string() + ": " + std::strerror(errno));
  Result<void> result;
  char buffer[64 * 1024];
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      result = diagnostic(archive_message(a));
      break;
    }
    if (static_cast<std::uint64_t>(n) > bytes_left) {
      result = diagnostic(too_large);
      break;
    }
    bytes_left -= static_cast<std::uint64_t>(n);
    std::size_t written = 0;
    while (result && written < static_cast<std::size_t>(n)) {
      const ssize_t w = ::write(fd, buffer + written, static_cast<std::size_t>(n) - written);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        result = diagnostic(path.string() + ": " + std::strerror(errno));
      } else {
        written += static_cast<std::size_t>(w);
      }
    }
    if (!result) break;
  }
  // Only a head start for the flush at the end, which reports any failure.
  if (result) (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  if (::close(fd) != 0 && result) result = diagnostic(path.string() + ": " + std::strerror(errno));
  return result;
}

}  // namespace

Result<void> unpack_tar_gz(std::string_view data, const fs::path& destination, const UnpackLimits& limits,
                           FileModes modes) {
  std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
  if (!reader) return diagnostic("the archive reader could not start");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  std::string_view rest = data;
  const int opened = archive_read_open(reader.get(), &rest, nullptr, read_block, nullptr);
  // The reader always accepts uncompressed input too, and stacks a gzip
  // decompressor once per gzip layer: exactly one layer is a bundle archive.
  if (archive_filter_count(reader.get()) != 2 || archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP) {
    return diagnostic("archive is not gzip-compressed");
  }
  if (opened != ARCHIVE_OK) return diagnostic(archive_message(reader.get()));

  const std::string too_large = "archive unpacks to more than " + size_text(limits.total_bytes);
  std::uint64_t bytes_left = limits.total_bytes;
  std::size_t entries = 0;
  Folders touched = {destination};
  Files written;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return diagnostic(archive_message(reader.get()));
    if (++entries > limits.entries) {
      return diagnostic("archive holds more than " + std::to_string(limits.entries) + " entries");
    }

    if (archive_entry_hardlink(entry) != nullptr || archive_entry_filetype(entry) == AE_IFLNK) {
      return diagnostic("archive contains links");
    }
    const auto type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR) continue;

    const char* name = archive_entry_pathname(entry);
    const std::string path = name != nullptr ? name : "";
    auto relative = relative_entry_path(path);
    if (!relative) return diagnostic("archive entry " + text::escape_controls(path) + " leaves the bundle");
    if (relative->empty()) continue;  // the archive's own top folder

    if (type == AE_IFDIR) {
      if (auto made = make_directories(destination, *relative, touched); !made) return made;
      continue;
    }
    // A declared size over the budget is refused before a byte is written.
    if (archive_entry_size_is_set(entry) != 0 &&
        static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry))) > bytes_left) {
      return diagnostic(too_large);
    }
    if (auto made = make_directories(destination, relative->parent_path(), touched); !made) return made;
    const bool executable = modes == FileModes::KeepExecutable && (archive_entry_perm(entry) & 0111) != 0;
    const fs::path file = destination / *relative;
    if (auto wrote = write_entry_file(reader.get(), file, bytes_left, too_large, executable ? 0755 : 0644); !wrote) {
      return wrote;
    }
    written.push_back(file);
  }
  for (const auto& file : written) {
    if (auto synced = sync_path(file); !synced) return synced;
  }
  for (const auto& folder : touched) {
    if (auto synced = sync_path(folder); !synced) return synced;
  }
  return {};
}

}  // namespace gw::ota
