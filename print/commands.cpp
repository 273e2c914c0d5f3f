#include "print/commands.h"

namespace gw::print {
namespace {
constexpr const char* kNotYet = "Printing is not available in this version of Gradewise yet.";
}

host::CommandResult print_printers(const host::Args&, host::Context&) { return fail(kNotYet); }
host::CommandResult print_jobs(const host::Args&, host::Context&) { return fail(kNotYet); }
host::CommandResult print_cancel(const host::Args&, host::Context&) { return fail(kNotYet); }
host::CommandResult print_restart(const host::Args&, host::Context&) { return fail(kNotYet); }
host::CommandResult print_page(const host::Args&, host::Context&) { return fail(kNotYet); }
host::CommandResult print_pdf(const host::Args&, host::Context&) { return fail(kNotYet); }

}  // namespace gw::print
