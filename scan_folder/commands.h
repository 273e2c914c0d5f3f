// Scan-folder intake commands and the network probe of a scanner's address.
// Taking files is bound to the intake the program keeps for the whole run,
// which serialises the takes of one folder.
#pragma once

#include "command/command.h"
#include "scan_folder/intake.h"

namespace gw::scan_folder {

host::CommandResult folder_pick(const host::Args& args, host::Context& context);
// The intake must outlive every call of the returned body.
host::CommandBody folder_take(Intake& intake);
host::CommandResult scanner_probe(const host::Args& args, host::Context& context);

}  // namespace gw::scan_folder
