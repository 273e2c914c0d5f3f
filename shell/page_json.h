// Everything the host sends into the page travels as JSON text placed in a
// script the host evaluates. The encoding here is pure ASCII and escapes the
// characters that could end a string, a script element or a line in a script,
// so no value a command returns can change what the script does.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace gw::shell {

[[nodiscard]] std::string json_for_script(const nlohmann::ordered_json& value);

}  // namespace gw::shell
