// The commands through which the web client drives installer updates: check,
// download, install, and download-and-install in one step. They answer for
// the updater the program set up at start-up; without one (a system-wide or
// unmanaged copy) a check finds nothing and the other steps refuse.
#pragma once

#include <memory>

#include "host/command.h"
#include "ota/installer.h"

namespace gw::ota {

// Called once at start-up; null leaves updates off.
void use_installer_updater(std::shared_ptr<InstallerUpdater> updater);

host::CommandResult updater_check(const host::Args& args, host::Context& context);
host::CommandResult updater_download(const host::Args& args, host::Context& context);
host::CommandResult updater_install(const host::Args& args, host::Context& context);
host::CommandResult updater_download_and_install(const host::Args& args, host::Context& context);

}  // namespace gw::ota
