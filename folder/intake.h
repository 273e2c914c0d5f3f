// Scan-folder intake: takes the page images and PDFs that have finished
// arriving in the folder a copier or network scanner saves into, oldest
// first and at most a batch at a time, and moves each one it hands over into
// the folder's "Imported" subfolder so that it is never taken twice.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"

namespace gw::folder {

struct TakenFile {
  std::string name;  // as it was in the scan folder
  std::string content_type;
  std::string bytes;
};

struct IntakeOptions {
  // A file modified more recently than this may still be being written.
  std::chrono::milliseconds settle = std::chrono::milliseconds(1500);
  std::size_t batch = 40;
};

class Intake {
 public:
  explicit Intake(IntakeOptions options = {}) : m_options(options) {}

  // Calls are serialised; after a call that stopped on an internal fault
  // every later call fails with "The scan folder is busy.".
  [[nodiscard]] Result<std::vector<TakenFile>> take(const std::filesystem::path& folder);

 private:
  Result<std::vector<TakenFile>> take_locked(const std::filesystem::path& folder);

  IntakeOptions m_options;
  std::mutex m_lock;
  bool m_broken = false;
};

}  // namespace gw::folder
