// Scan-folder intake: takes the page images and PDFs that have finished
// arriving in the folder a copier or network scanner saves into, oldest
// first and at most a batch at a time, and moves each one it hands over into
// the folder's "Imported" subfolder so that it is never taken twice. The
// folder may be shared: whoever can write to it must not be able to make the
// intake hand over another file (through a link), hang (on a FIFO) or run out
// of memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"

namespace gw::scan_folder {

struct TakenFile {
  std::string name;  // as it was in the scan folder
  std::string content_type;
  std::string bytes;
};

// The moments at which another program may change a file the intake is
// working on: after the folder listed it, after the intake chose it, and
// after it read the file's bytes.
enum class IntakeMoment { Listed, Chosen, Read };

struct IntakeOptions {
  // A file modified more recently than this may still be being written.
  std::chrono::milliseconds settle = std::chrono::milliseconds(1500);
  std::size_t batch = 40;
  // Bytes one call reads in all, since they all travel in one answer: files
  // past it wait for a later call, and a file larger than all of it is left
  // where it is with a log line.
  std::uintmax_t byte_budget = std::uintmax_t{256} << 20;
  // Called with the file's name at each of those moments, so that tests can
  // make the races happen on cue.
  std::function<void(IntakeMoment, const std::string& name)> at_moment;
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

}  // namespace gw::scan_folder
