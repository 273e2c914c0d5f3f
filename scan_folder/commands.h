// Scan-folder intake commands and the network probe of a scanner's address.
#pragma once

#include "host/command.h"

namespace gw::scan_folder {

host::CommandResult folder_pick(const host::Args& args, host::Context& context);
host::CommandResult folder_take(const host::Args& args, host::Context& context);
host::CommandResult scanner_probe(const host::Args& args, host::Context& context);

}  // namespace gw::scan_folder
