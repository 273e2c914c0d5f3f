// What the host reads from one script message of the bridge: the injected
// script sends each call as JSON text carrying this process's token, so a
// message that is not a string, not a JSON object, or lacks the token (or the
// `kind` every call names) is no call at all.
#pragma once

#include <jsc/jsc.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace gw::shell {

[[nodiscard]] std::optional<nlohmann::ordered_json> bridge_call(JSCValue* message, std::string_view token);

}  // namespace gw::shell
