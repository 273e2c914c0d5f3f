// Process control for the page: restart (start a new instance of this program,
// then end this one) and exit. Ending means closing the main window, which
// ends the event loop the way the system's close button does.
#pragma once

#include <filesystem>
#include <functional>

#include "base/result.h"

namespace gw::shell {

struct ProcessControlOptions {
  // The program a restart starts, with this process's arguments; this
  // process's own file when empty. A per-user installation names the program
  // behind its `current` link, so a restart after an update starts the new
  // version.
  std::filesystem::path program;
  // Runs before the new instance starts: this one must stop answering as the
  // running copy, or the new one would only bring this window forward.
  std::function<void()> hand_over;
  // Runs when the new instance could not be started after all: this one runs
  // on, and must answer later starts again.
  std::function<void()> take_back;
  std::function<void()> quit;
};

class ProcessControl {
 public:
  explicit ProcessControl(ProcessControlOptions options) : m_options(std::move(options)) {}

  Result<void> restart();
  void exit();

 private:
  ProcessControlOptions m_options;
};

}  // namespace gw::shell
