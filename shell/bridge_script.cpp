#include "shell/bridge_script.h"

#include <nlohmann/json.hpp>

#include "shell/bridge_script_source.h"
#include "shell/page_json.h"

namespace gw::shell {

std::string bridge_script(const BridgeScriptOptions& options) {
  const nlohmann::ordered_json config = {
      {"handler", kBridgeHandler},    {"deliver", kDeliverFunction}, {"token", options.token},
      {"platform", options.platform}, {"appName", options.app_name}, {"appVersion", options.app_version},
  };
  return std::string(kBridgeScriptSource) + "(" + json_for_script(config) + ");\n";
}

}  // namespace gw::shell
