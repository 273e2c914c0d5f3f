// Diagnostic lines. The program installs no log destination of its own: lines
// go to standard error unless a test or tool installs a sink to capture them.
#pragma once

#include <functional>
#include <string_view>

namespace gw::log {

enum class Level { Info, Warning };

using Sink = std::function<void(Level, std::string_view)>;

void info(std::string_view line);
void warn(std::string_view line);

// Replaces the destination and returns the previous one; an empty sink restores
// standard error.
Sink set_sink(Sink sink);

}  // namespace gw::log
