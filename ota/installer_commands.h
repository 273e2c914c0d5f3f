// The commands through which the web client drives installer updates: check,
// download, install, and download-and-install in one step. They answer for
// the updater the program set up at start-up; without one (a system-wide or
// unmanaged copy) a check finds nothing and the other steps refuse.
#pragma once

#include "command/command.h"
#include "ota/installer.h"

namespace gw::ota {

// `updater` is null when installer updates are off; otherwise it must outlive
// every call of the returned bodies.
host::CommandBody updater_check(InstallerUpdater* updater);
host::CommandBody updater_download(InstallerUpdater* updater);
host::CommandBody updater_install(InstallerUpdater* updater);
host::CommandBody updater_download_and_install(InstallerUpdater* updater);

}  // namespace gw::ota
