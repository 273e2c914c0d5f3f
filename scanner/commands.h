// Scanning commands: scanner discovery, scanning with page streaming, and page
// uprighting.
#pragma once

#include "host/command.h"

namespace gw::scanner {

host::CommandResult scanner_list(const host::Args& args, host::Context& context);
host::CommandResult scanner_scan(const host::Args& args, host::Context& context);
host::CommandResult page_upright(const host::Args& args, host::Context& context);

}  // namespace gw::scanner
