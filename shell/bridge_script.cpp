#include "shell/bridge_script.h"

#include <nlohmann/json.hpp>
#include <string_view>

#include "shell/bridge_script_source.h"
#include "shell/page_json.h"

namespace gw::shell {
namespace {

// Where the script takes its configuration: the argument of its one call, last in the file.
constexpr std::string_view kConfigPlaceholder = "GRADEWISE_BRIDGE_CONFIG";

}  // namespace

std::string bridge_script(const BridgeScriptOptions& options) {
  const nlohmann::ordered_json config = {
      {"handler", kBridgeHandler},    {"deliver", kDeliverFunction}, {"token", options.token},
      {"platform", options.platform}, {"appName", options.app_name}, {"appVersion", options.app_version},
  };
  std::string script(kBridgeScriptSource);
  const auto at = script.rfind(kConfigPlaceholder);
  script.replace(at, kConfigPlaceholder.size(), json_for_script(config));
  return script;
}

}  // namespace gw::shell
