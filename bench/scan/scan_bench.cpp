// Streaming a 100-page scan of about 1 MB a page through the scanner bridge
// into page messages (the script's protocol, reading, base64 and the JSON
// message handed to the channel), against reading the same bytes from disk.
// Prints the ratio, and separately what turning those messages into JSON text
// costs, which the window's channel does on its side.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/process.h"
#include "scanner/bridge.h"
#include "scanner/files.h"
#include "scanner/records.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kPages = 100;
constexpr std::size_t kPageBytes = 1 << 20;

class SerialisingEvents final : public gw::scanner::ScanEvents {
 public:
  void page(std::string_view bytes) override {
    auto message = gw::scanner::page_event(bytes);
    auto start = Clock::now();
    m_bytes += message.dump().size();
    m_seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  void status(std::string_view message) override { m_bytes += gw::scanner::status_event(message).size(); }
  std::size_t m_bytes = 0;
  double m_seconds = 0;
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main() {
  fs::path root = fs::temp_directory_path() / ("gw-scan-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "source");
  std::mt19937 random(7);
  std::string page(kPageBytes, '\0');
  for (auto& byte : page) byte = static_cast<char>(random());
  page[0] = '\xFF', page[1] = '\xD8', page[kPageBytes - 2] = '\xFF', page[kPageBytes - 1] = '\xD9';
  for (int i = 1; i <= kPages; ++i) {
    std::ofstream(root / "source" / ("page_" + std::to_string(i) + ".jpg"), std::ios::binary) << page;
  }
  // The scanner side: a script that hands over each page file as the real
  // bridge script does (a new file in the work folder, then its SUCCESS line).
  fs::path interpreter = root / "fake-scanner";
  std::ofstream(interpreter)
      << "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -OutDir ] && out=$2; shift; done\n"
      << "i=1; while [ $i -le " << kPages << " ]; do ln \"" << (root / "source").string()
      << "/page_$i.jpg\" \"$out/page_$i.jpg\"; echo \"SUCCESS:$out/page_$i.jpg\"; i=$((i+1)); done\n";
  fs::permissions(interpreter, fs::perms::owner_all);

  // Baseline: the same bytes read from disk.
  auto start = Clock::now();
  std::size_t read = 0;
  for (int i = 1; i <= kPages; ++i)
    read += gw::scanner::read_whole_file(root / "source" / ("page_" + std::to_string(i) + ".jpg"))->size();
  double baseline = seconds_since(start);

  gw::scanner::BridgeOptions bridge{
      .script = {.label = "sh", .command = {interpreter.string()}, .file_name = "bench.sh", .text = "bench"},
      .temp_dir = root / "tmp"};
  gw::scanner::WorkFolderOptions folders{.temp_dir = root / "tmp"};
  SerialisingEvents events;
  start = Clock::now();
  auto pages = gw::scanner::bridge_run(bridge, folders, {"bench", "Bench"}, {}, events);
  double streamed = seconds_since(start);
  fs::remove_all(root);
  if (!pages || *pages != kPages || read != kPages * kPageBytes) {
    std::fprintf(stderr, "scan bench failed: %s\n", pages ? "wrong page count" : pages.message().c_str());
    return 1;
  }
  streamed -= events.m_seconds;
  std::printf(
      "scan streaming: %d pages of %zu bytes: bridge %.3f s, disk read %.3f s, ratio %.2f "
      "(JSON text of the messages, done by the window's channel: %.3f s more)\n",
      kPages, kPageBytes, streamed, baseline, streamed / baseline, events.m_seconds);
  return 0;
}
