// Printing commands: printers and their queues, and printing or saving the
// browser view's page.
#pragma once

#include "command/command.h"

namespace gw::print {

host::CommandResult print_printers(const host::Args& args, host::Context& context);
host::CommandResult print_jobs(const host::Args& args, host::Context& context);
host::CommandResult print_cancel(const host::Args& args, host::Context& context);
host::CommandResult print_restart(const host::Args& args, host::Context& context);
host::CommandResult print_page(const host::Args& args, host::Context& context);
host::CommandResult print_pdf(const host::Args& args, host::Context& context);

}  // namespace gw::print
