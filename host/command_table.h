// The command table: every command the program adds to the shell, with its
// argument keys and types, each given the body its subsystem supplies, bound
// to the one set of services the process keeps.
#pragma once

#include <memory>
#include <vector>

#include "command/command.h"
#include "ota/installer.h"
#include "scan_folder/intake.h"
#include "scanner/scan_service.h"

namespace gw::host {

// What lasts across calls: one scan at a time, the scan folder's takes one
// after another, the installer update that was checked and downloaded. The
// owner keeps them until no call can still be running (after the worker pool
// has stopped).
struct Services {
  scanner::ScanService scan;
  scan_folder::Intake intake;
  // Null when this copy does not update itself (a system-wide or unmanaged
  // installation).
  std::unique_ptr<ota::InstallerUpdater> installer;
};

[[nodiscard]] std::vector<CommandSpec> command_table(Services& services);

// The diagnostic command: answers at once on the calling thread.
CommandResult greet(const Args& args, Context& context);

}  // namespace gw::host
