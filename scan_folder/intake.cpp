#include "scan_folder/intake.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "base/log.h"

namespace gw::scan_folder {
namespace {

namespace fs = std::filesystem;

struct Candidate {
  std::string name;
  std::string content_type;
  timespec modified{};
};

bool earlier(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The last extension, without its dot; a name that only starts with a dot has
// none.
std::optional<std::string> extension(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::optional<std::string> content_type(const std::string& name) {
  auto ext = extension(name);
  if (!ext) return std::nullopt;
  auto lower = lower_ascii(*ext);
  if (lower == "jpg" || lower == "jpeg") return "image/jpeg";
  if (lower == "png") return "image/png";
  if (lower == "webp") return "image/webp";
  if (lower == "pdf") return "application/pdf";
  // Copiers save scans to a folder as TIFF (often several pages to a file)
  // or BMP as often as JPEG or PDF; the web client turns them into JPEGs.
  if (lower == "tif" || lower == "tiff") return "image/tiff";
  if (lower == "bmp") return "image/bmp";
  return std::nullopt;
}

// "scan.jpg" → "scan (n).jpg"; "scan" → "scan (n)".
std::string numbered(const std::string& name, int number) {
  auto suffix = " (" + std::to_string(number) + ")";
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

// Moves without ever replacing a file in "Imported", even one that another
// program creates at the same moment: the kernel refuses the name if taken.
int move_no_replace(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: link() also refuses an existing
  // name; the original is removed once the new name holds the file.
  if (::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0) return errno;
  ::unlinkat(from_dir, from.c_str(), 0);
  return 0;
}

// Moves `name` into "Imported" under the first free name and returns that
// name; nothing when the move itself failed.
std::optional<std::string> move_into_imported(int folder_fd, int imported_fd, const std::string& name) {
  for (int number = 1; number < 1'000'000; ++number) {
    std::string target = number == 1 ? name : numbered(name, number);
    int error = move_no_replace(folder_fd, name, imported_fd, target);
    if (error == 0) return target;
    if (error != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  [[nodiscard]] int get() const { return m_fd; }

 private:
  int m_fd;
};

// Reads up to one byte past `limit`, so that the caller can tell a file that
// grew beyond it; `expected` is the size the file had when it was opened.
Result<std::string> read_at_most(int fd, std::uintmax_t limit, std::uintmax_t expected) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(std::min(expected, limit) + 1));
  char chunk[65536];
  while (bytes.size() <= limit) {
    auto want = static_cast<std::size_t>(std::min<std::uintmax_t>(sizeof chunk, limit + 1 - bytes.size()));
    ssize_t n = ::read(fd, chunk, want);
    if (n > 0) {
      bytes.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return fail(std::strerror(errno));
    }
  }
  return bytes;
}

}  // namespace

Result<std::vector<TakenFile>> Intake::take(const fs::path& folder) {
  std::lock_guard lock(m_lock);
  if (m_broken) return fail("The scan folder is busy.");
  try {
    return take_locked(folder);
  } catch (...) {
    m_broken = true;
    throw;
  }
}

Result<std::vector<TakenFile>> Intake::take_locked(const fs::path& folder) {
  const std::string shown = folder.string();
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return fail("Can't find the folder " + shown);
  Fd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder_fd.get() < 0) return fail("Can't read " + shown + ": " + std::strerror(errno));
  DIR* dir = ::fdopendir(::dup(folder_fd.get()));
  if (!dir) return fail("Can't read " + shown + ": " + std::strerror(errno));

  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  auto settle_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(m_options.settle).count();
  timespec newest_allowed{now.tv_sec - static_cast<time_t>(settle_ns / 1'000'000'000),
                          now.tv_nsec - static_cast<long>(settle_ns % 1'000'000'000)};
  if (newest_allowed.tv_nsec < 0) {
    newest_allowed.tv_nsec += 1'000'000'000;
    --newest_allowed.tv_sec;
  }

  auto at_moment = [&](IntakeMoment moment, const std::string& name) {
    if (m_options.at_moment) m_options.at_moment(moment, name);
  };
  auto too_large = [&](const std::string& name, std::uintmax_t size) {
    if (size <= m_options.byte_budget) return false;
    log::warn("scan folder: " + name + " holds " + std::to_string(size) + " bytes, more than the " +
              std::to_string(m_options.byte_budget) + " one call may take; it stays in the folder");
    return true;
  };

  std::vector<Candidate> candidates;
  int read_error = 0;
  for (;;) {
    // readdir() leaves errno alone at the end of the folder, so a failure
    // left behind by anything else must not read as a listing error.
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (!entry) {
      read_error = errno;
      break;
    }
    std::string name = entry->d_name;
    auto type = content_type(name);
    if (!type) continue;
    at_moment(IntakeMoment::Listed, name);
    struct stat file {};
    if (::fstatat(folder_fd.get(), name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone already
    if (!S_ISREG(file.st_mode) || file.st_size == 0) continue;
    if (earlier(newest_allowed, file.st_mtim)) continue;  // still arriving, or dated in the future
    if (too_large(name, static_cast<std::uintmax_t>(file.st_size))) continue;
    candidates.push_back(Candidate{std::move(name), std::move(*type), file.st_mtim});
  }
  ::closedir(dir);
  if (read_error != 0) return fail("Can't read " + shown + ": " + std::strerror(read_error));

  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (earlier(a.modified, b.modified)) return true;
    if (earlier(b.modified, a.modified)) return false;
    return a.name < b.name;
  });
  if (candidates.size() > m_options.batch) candidates.resize(m_options.batch);
  if (candidates.empty()) return std::vector<TakenFile>{};

  const fs::path imported = folder / "Imported";
  // Made and opened beside the files, never through a link: a link planted in
  // its place would move the teacher's pages into a folder outside.
  if (::mkdirat(folder_fd.get(), "Imported", 0777) != 0 && errno != EEXIST) {
    return fail("Can't create " + imported.string() + ": " + std::strerror(errno));
  }
  Fd imported_fd(::openat(folder_fd.get(), "Imported", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (imported_fd.get() < 0) return fail("Can't create " + imported.string() + ": " + std::strerror(errno));

  std::vector<TakenFile> taken;
  std::uintmax_t budget_left = m_options.byte_budget;
  for (auto& candidate : candidates) {
    const std::string& name = candidate.name;
    at_moment(IntakeMoment::Chosen, name);
    // The entry may have been swapped since it was listed: a link is not
    // followed, a FIFO does not hold us waiting for a writer, and only a
    // regular file is read.
    Fd file(::openat(folder_fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) continue;
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size == 0) continue;
    const auto size = static_cast<std::uintmax_t>(opened.st_size);
    if (too_large(name, size)) continue;
    if (size > budget_left) break;  // this file and the ones after it wait for the next call
    auto bytes = read_at_most(file.get(), budget_left, size);
    if (!bytes || bytes->empty()) continue;
    if (bytes->size() > budget_left) break;  // it grew while we read
    at_moment(IntakeMoment::Read, name);
    // Handed over only once it is safely in "Imported"; a file that cannot be
    // moved stays for a later call and its bytes are dropped.
    auto target = move_into_imported(folder_fd.get(), imported_fd.get(), name);
    if (!target) continue;
    struct stat moved {};
    if (::fstatat(imported_fd.get(), target->c_str(), &moved, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(moved, opened)) {
      // Another program put a new file under this name after we read the old
      // one: what went into "Imported" was never read. It goes back for a
      // later call, and the bytes read are dropped like any file not moved.
      if (move_no_replace(imported_fd.get(), *target, folder_fd.get(), name) != 0) {
        log::warn("scan folder: " + name + " changed while it was taken and stays in Imported as " + *target);
      }
      continue;
    }
    budget_left -= bytes->size();
    taken.push_back(TakenFile{std::move(candidate.name), std::move(candidate.content_type), std::move(*bytes)});
  }
  return taken;
}

}  // namespace gw::scan_folder
