// Scanning commands: scanner discovery, scanning with page streaming, and page
// uprighting. Discovery and scanning are bound to the scan service the
// program keeps for the whole run, which lets one scan run at a time.
#pragma once

#include "command/command.h"
#include "scanner/scan_service.h"

namespace gw::scanner {

// The service must outlive every call of the returned bodies.
host::CommandBody scanner_list(ScanService& service);
host::CommandBody scanner_scan(ScanService& service);

host::CommandResult page_upright(const host::Args& args, host::Context& context);

}  // namespace gw::scanner
