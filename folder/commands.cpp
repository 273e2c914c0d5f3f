#include "folder/commands.h"

namespace gw::folder {
namespace {
constexpr const char* kNotYet = "Scan-folder intake is not available in this version of Gradewise yet.";
}

host::CommandResult folder_pick(const host::Args&, host::Context&) { return fail(kNotYet); }
host::CommandResult folder_take(const host::Args&, host::Context&) { return fail(kNotYet); }
host::CommandResult scanner_probe(const host::Args&, host::Context&) {
  return fail("Checking a scanner's address is not available in this version of Gradewise yet.");
}

}  // namespace gw::folder
