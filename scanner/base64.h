// Standard base64 (A-Z a-z 0-9 + /, "=" padding), the form in which pages and
// taken files cross the command bridge.
#pragma once

#include <string>
#include <string_view>

namespace gw::scanner {

[[nodiscard]] std::string base64_encode(std::string_view bytes);

}  // namespace gw::scanner
