// The bridge script's own text, embedded byte for byte at build time from
// bridge_script.js; bridge_script() adds the call with its configuration.
#pragma once

#include <string_view>

namespace gw::shell {

extern const std::string_view kBridgeScriptSource;

}  // namespace gw::shell
