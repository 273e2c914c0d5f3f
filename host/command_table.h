// The command table: every command the program adds to the shell, with its
// argument keys and types. The bodies live in their subsystems.
#pragma once

#include <span>

#include "host/command.h"

namespace gw::host {

std::span<const CommandSpec> command_table();

// The diagnostic command: answers at once on the calling thread.
CommandResult greet(const Args& args, Context& context);

}  // namespace gw::host
