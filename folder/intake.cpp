#include "folder/intake.h"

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

#include "scanner/files.h"

namespace gw::folder {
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

// Moves `name` into "Imported" under the first free name; false when the move
// itself failed.
bool move_into_imported(int folder_fd, int imported_fd, const std::string& name) {
  for (int number = 1; number < 1'000'000; ++number) {
    std::string target = number == 1 ? name : numbered(name, number);
    int error = move_no_replace(folder_fd, name, imported_fd, target);
    if (error == 0) return true;
    if (error != EEXIST) return false;
  }
  return false;
}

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

  std::vector<Candidate> candidates;
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    auto type = content_type(name);
    if (!type) continue;
    struct stat file {};
    if (::fstatat(folder_fd.get(), name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(file.st_mode) || file.st_size == 0) continue;
    if (earlier(newest_allowed, file.st_mtim)) continue;  // still arriving, or dated in the future
    candidates.push_back(Candidate{std::move(name), std::move(*type), file.st_mtim});
  }
  int read_error = errno;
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
  std::error_code made;
  fs::create_directories(imported, made);
  if (made) return fail("Can't create " + imported.string() + ": " + made.message());
  Fd imported_fd(::open(imported.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (imported_fd.get() < 0) return fail("Can't create " + imported.string() + ": " + std::strerror(errno));

  std::vector<TakenFile> taken;
  for (auto& candidate : candidates) {
    auto bytes = scanner::read_whole_file(folder / candidate.name);
    if (!bytes) continue;
    // Handed over only once it is safely in "Imported"; a file that cannot be
    // moved stays for a later call and its bytes are dropped.
    if (!move_into_imported(folder_fd.get(), imported_fd.get(), candidate.name)) continue;
    taken.push_back(TakenFile{std::move(candidate.name), std::move(candidate.content_type), std::move(*bytes)});
  }
  return taken;
}

}  // namespace gw::folder
