// Scan work folders: one private folder per driver run in the temporary
// directory, named "gradewise-scan-<milliseconds>-<sequence>", removed with
// everything in it when the run ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "base/result.h"

namespace gw::scanner {

// The system's temporary directory: $TMPDIR, else /tmp.
[[nodiscard]] std::filesystem::path system_temp_dir();
// Milliseconds since 1970-01-01 UTC, 0 when the clock reads earlier.
[[nodiscard]] std::int64_t system_now_ms();

struct WorkFolderOptions {
  std::filesystem::path temp_dir = system_temp_dir();
  std::function<std::int64_t()> now_ms = system_now_ms;
};

// The kind of a failure to make a work folder: no private folder can be made
// on this machine, so no other way of scanning would get further.
inline constexpr ErrorKind kNoWorkFolder = ErrorKind{static_cast<int>(ErrorKind::FirstOwn)};

class WorkFolder {
 public:
  // Fails with "Couldn't create a scan folder: " and the system's text, of
  // kind kNoWorkFolder.
  [[nodiscard]] static Result<WorkFolder> make(const WorkFolderOptions& options);

  WorkFolder(WorkFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
  WorkFolder& operator=(WorkFolder&&) = delete;
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder();

  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

 private:
  explicit WorkFolder(std::filesystem::path path) : m_path(std::move(path)) {}
  std::filesystem::path m_path;
};

}  // namespace gw::scanner
