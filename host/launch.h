// Starts the desktop program and runs it until the main window closes: the
// host configuration and the asset source (the bundle resolver when the
// bundle delivery settings are valid, else the embedded bundle), then the
// shell with the command table and the set-up hook. The product's entry uses
// the defaults; test builds of the same program change only what
// LaunchOptions names.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace gw::host {

enum class DevTools { Off, On };

struct LaunchOptions {
  // On: the inspector is available and the page's console goes to standard
  // output, which the end-to-end tests read.
  DevTools devtools = DevTools::Off;
  // Test builds only: their own release server and first-check delay.
  std::optional<std::string> manifest_url;
  std::optional<std::chrono::milliseconds> first_check_delay;
  // Test builds only: the version they claim to be, so that one test can
  // install one build over another.
  std::optional<std::string> version;
};

// The process's exit status.
int launch(const LaunchOptions& options);

}  // namespace gw::host
