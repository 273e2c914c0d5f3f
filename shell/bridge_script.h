// The script the shell injects into every page of the main window before any
// page script runs: it defines `window.__GRADEWISE__` (host/BRIDGE.md) on top
// of the WebKit script message handler that carries calls to the host.
#pragma once

#include <string>

namespace gw::shell {

// Name of the script message handler; the page reaches it as
// window.webkit.messageHandlers.gradewise.
inline constexpr const char* kBridgeHandler = "gradewise";

// Name of the page-side function through which the host delivers channel
// messages, a non-enumerable member of the bridge object.
inline constexpr const char* kDeliverFunction = "__deliver";

struct BridgeScriptOptions {
  std::string token;  // proves that a message comes from this script
  std::string platform;
  std::string app_name;
  std::string app_version;
};

[[nodiscard]] std::string bridge_script(const BridgeScriptOptions& options);

}  // namespace gw::shell
