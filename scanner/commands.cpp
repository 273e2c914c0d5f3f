#include "scanner/commands.h"

namespace gw::scanner {
namespace {
constexpr const char* kNotYet = "Scanning is not available in this version of Gradewise yet.";
}

host::CommandResult scanner_list(const host::Args&, host::Context&) { return fail(kNotYet); }
host::CommandResult scanner_scan(const host::Args&, host::Context&) { return fail(kNotYet); }
host::CommandResult page_upright(const host::Args&, host::Context&) { return host::Json(nullptr); }

}  // namespace gw::scanner
