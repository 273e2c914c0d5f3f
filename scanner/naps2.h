// The driver for NAPS2, an outside scanning program run through its console
// executable: where it is installed, the TWAIN twin of a Fujitsu fi-series
// scanner, and scans that hand every page on as early as possible — live from
// NAPS2's recovery folder while it still scans, the rest from the files it
// exports at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"
#include "scanner/output_lines.h"
#include "scanner/records.h"
#include "scanner/work_folder.h"

namespace gw::scanner {

using Environment = std::function<std::optional<std::string>(const std::string& name)>;

[[nodiscard]] Environment system_environment();
// The folder of the running executable.
[[nodiscard]] std::filesystem::path program_folder();

struct Naps2Options {
  std::filesystem::path program_dir = program_folder();
  Environment env = system_environment();
  std::chrono::milliseconds listing_limit = std::chrono::seconds(15);
  std::chrono::milliseconds line_limit = std::chrono::seconds(180);
  // Ends the console program when the call that started it is abandoned.
  std::stop_token stop;
};

// The console program's path, checked afresh on every call.
[[nodiscard]] std::optional<std::filesystem::path> find_naps2(const Naps2Options& options);

// Where NAPS2 keeps page images while it scans, for the program at `program`.
[[nodiscard]] std::optional<std::filesystem::path> recovery_folder(const std::filesystem::path& program,
                                                                   const Naps2Options& options);

[[nodiscard]] std::optional<std::string> find_twain_twin(const std::filesystem::path& program,
                                                         std::string_view device_name, const Naps2Options& options);

enum class Source { Feeder, Duplex, Glass };
enum class Driver { Wia, Twain };

struct Naps2Job {
  std::filesystem::path program;
  std::filesystem::path work_folder;
  ScanSettings settings;
  std::string device;
  Source source = Source::Feeder;
  Driver driver = Driver::Wia;
};

// One NAPS2 run. `reported` is raised for every page NAPS2 reports scanned,
// whatever the outcome.
[[nodiscard]] Result<std::uint32_t> naps2_run(const Naps2Job& job, const Naps2Options& options, std::uint32_t& reported,
                                              ScanEvents& events);

// Picks up finished page images from NAPS2's recovery folder: only entries
// that appeared after the snapshot, in page order, each complete JPEG once.
class RecoveryTracker {
 public:
  explicit RecoveryTracker(std::optional<std::filesystem::path> folder);
  void deliver_up_to(std::uint32_t target, ScanEvents& events);
  [[nodiscard]] std::uint32_t delivered() const { return m_delivered; }

 private:
  std::optional<std::filesystem::path> m_folder;
  std::set<std::filesystem::path> m_snapshot;
  std::uint32_t m_delivered = 0;
};

struct TwainOutcome {
  Result<std::uint32_t> result;
  std::uint32_t reported = 0;
};

[[nodiscard]] TwainOutcome twain_scan(const std::filesystem::path& program, const std::string& twin,
                                      const ScanSettings& settings, const Naps2Options& options,
                                      const WorkFolderOptions& folders, ScanEvents& events);

// NAPS2 through its WIA driver: the feeder first, then the glass when the
// feeder gave nothing.
[[nodiscard]] Result<std::uint32_t> naps2_scan(const std::filesystem::path& program, const Device& device,
                                               const ScanSettings& settings, const Naps2Options& options,
                                               const WorkFolderOptions& folders, ScanEvents& events);

}  // namespace gw::scanner
