#include "scanner/work_folder.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace gw::scanner {

std::filesystem::path system_temp_dir() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("/tmp");
}

std::int64_t system_now_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : ms;
}

Result<WorkFolder> WorkFolder::make(const WorkFolderOptions& options) {
  static std::atomic<std::uint64_t> sequence = 0;
  const std::string prefix = "Couldn't create a scan folder: ";
  std::int64_t now = options.now_ms ? options.now_ms() : system_now_ms();
  auto path =
      options.temp_dir / ("gradewise-scan-" + std::to_string(now < 0 ? 0 : now) + "-" + std::to_string(sequence++));
  std::error_code error;
  std::filesystem::create_directories(options.temp_dir, error);
  if (error) return fail(kNoWorkFolder, prefix + error.message());
  // The temporary directory is shared with other users here: the folder is
  // made by us alone (never an existing one) and readable only by us, since
  // it holds pupils' pages.
  if (::mkdir(path.c_str(), 0700) != 0) return fail(kNoWorkFolder, prefix + std::strerror(errno));
  return WorkFolder(std::move(path));
}

WorkFolder::~WorkFolder() {
  if (m_path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

}  // namespace gw::scanner
