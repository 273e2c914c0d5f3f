#include "scanner/testing/fake_programs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace gw::scanner::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "gw-scanner-test-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr);
  m_path = fs::canonical(pattern);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(m_path, ignored);
}

fs::path write_script(const fs::path& path, std::string_view body) {
  fs::create_directories(path.parent_path());
  write_file(path, "#!/bin/sh\n" + std::string(body) + "\n");
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  return path;
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << path;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string jpeg(std::string_view middle) { return "\xFF\xD8" + std::string(middle) + "\xFF\xD9"; }

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

void RecordingEvents::page(std::string_view jpeg_bytes) {
  std::lock_guard lock(m_mutex);
  m_events.push_back({RecordedEvent::Kind::Page, std::string(jpeg_bytes)});
}

void RecordingEvents::status(std::string_view message) {
  std::lock_guard lock(m_mutex);
  m_events.push_back({RecordedEvent::Kind::Status, std::string(message)});
}

std::vector<RecordedEvent> RecordingEvents::events() const {
  std::lock_guard lock(m_mutex);
  return m_events;
}

std::vector<std::string> RecordingEvents::statuses() const {
  std::vector<std::string> out;
  for (const auto& event : events()) {
    if (event.kind == RecordedEvent::Kind::Status) out.push_back(event.text);
  }
  return out;
}

std::vector<std::string> RecordingEvents::pages() const {
  std::vector<std::string> out;
  for (const auto& event : events()) {
    if (event.kind == RecordedEvent::Kind::Page) out.push_back(event.text);
  }
  return out;
}

void PrintTo(const RecordedEvent& event, std::ostream* out) {
  *out << (event.kind == RecordedEvent::Kind::Page ? "page " : "status ") << '"' << event.text << '"';
}

RecordedEvent page_of(std::string bytes) { return {RecordedEvent::Kind::Page, std::move(bytes)}; }
RecordedEvent status_of(std::string text) { return {RecordedEvent::Kind::Status, std::move(text)}; }

}  // namespace gw::scanner::testing
