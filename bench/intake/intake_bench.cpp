// Taking 40 files of about 2 MB from the scan folder (read, move into
// "Imported", base64 for the answer), against reading and renaming the same
// files with shell tools. Prints the ratio.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/base64.h"
#include "scan_folder/intake.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kFiles = 40;
constexpr std::size_t kFileBytes = 2 << 20;

void fill(const fs::path& folder, const std::string& bytes) {
  fs::create_directories(folder);
  for (int i = 0; i < kFiles; ++i) {
    auto path = folder / ("scan" + std::to_string(i) + ".jpg");
    std::ofstream(path, std::ios::binary) << bytes;
    // Settled long ago, so every file is a candidate.
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::minutes(1));
  }
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main() {
  fs::path root = fs::temp_directory_path() / ("gw-intake-bench-" + std::to_string(::getpid()));
  std::mt19937 random(11);
  std::string bytes(kFileBytes, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random());

  fill(root / "shell", bytes);
  std::string command =
      "cd '" + (root / "shell").string() +
      "' && mkdir -p Imported && for f in *.jpg; do cat \"$f\" > /dev/null && mv \"$f\" Imported/; done";
  auto start = Clock::now();
  int status = std::system(command.c_str());
  double baseline = seconds_since(start);

  fill(root / "intake", bytes);
  gw::scan_folder::Intake intake;
  start = Clock::now();
  auto taken = intake.take(root / "intake");
  std::size_t encoded = 0;
  if (taken) {
    for (const auto& file : *taken) encoded += gw::base64::encode(file.bytes).size();
  }
  double took = seconds_since(start);
  fs::remove_all(root);
  if (status != 0 || !taken || taken->size() != kFiles || encoded == 0) {
    std::fprintf(stderr, "intake bench failed\n");
    return 1;
  }
  std::printf("scan-folder intake: %d files of %zu bytes: intake %.3f s, shell read+rename %.3f s, ratio %.2f\n",
              kFiles, kFileBytes, took, baseline, took / baseline);
  return 0;
}
