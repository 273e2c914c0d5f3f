// Test helpers for the scanner and intake tests: private temporary folders,
// fake external programs written as small /bin/sh scripts, and an event sink
// that records what a scan sent.
#pragma once

#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/records.h"

namespace gw::scanner::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
  [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

// Writes an executable "#!/bin/sh" script with `body` and returns its path.
std::filesystem::path write_script(const std::filesystem::path& path, std::string_view body);

void write_file(const std::filesystem::path& path, std::string_view bytes);
[[nodiscard]] std::string read_file(const std::filesystem::path& path);

// A small complete JPEG-shaped byte string (FF D8 … FF D9).
[[nodiscard]] std::string jpeg(std::string_view middle);

// Quotes text for a single-quoted shell word.
[[nodiscard]] std::string shell_quote(std::string_view text);

struct RecordedEvent {
  enum class Kind { Page, Status } kind;
  std::string text;  // page bytes or status line
  bool operator==(const RecordedEvent&) const = default;
};

class RecordingEvents : public ScanEvents {
 public:
  void page(std::string_view jpeg_bytes) override;
  void status(std::string_view message) override;
  [[nodiscard]] std::vector<RecordedEvent> events() const;
  [[nodiscard]] std::vector<std::string> statuses() const;
  [[nodiscard]] std::vector<std::string> pages() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<RecordedEvent> m_events;
};

void PrintTo(const RecordedEvent& event, std::ostream* out);

[[nodiscard]] RecordedEvent page_of(std::string bytes);
[[nodiscard]] RecordedEvent status_of(std::string text);

}  // namespace gw::scanner::testing
