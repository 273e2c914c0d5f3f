// Helpers shared by the bundle delivery tests: a private temporary folder,
// file writing, and capture of the "ota: " diagnostic lines.
#pragma once

#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"

namespace gw::ota::testing {

class TempDir {
 public:
  TempDir() {
    std::random_device random;
    auto base = std::filesystem::temp_directory_path();
    m_path = base / ("gw-ota-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(m_path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

inline void write_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct LogLine {
  log::Level level;
  std::string text;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

// Collects every diagnostic line while it lives.
class LogCapture {
 public:
  LogCapture() {
    m_previous = log::set_sink([this](log::Level level, std::string_view line) {
      std::lock_guard lock(m_mutex);
      m_lines.push_back({level, std::string(line)});
    });
  }
  ~LogCapture() { log::set_sink(std::move(m_previous)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (auto& line : lines()) out.push_back(line.text);
    return out;
  }
  void clear() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
  }

 private:
  std::mutex m_mutex;
  std::vector<LogLine> m_lines;
  log::Sink m_previous;
};

}  // namespace gw::ota::testing
