// Small ASCII text helpers for protocol words (schemes, host names, header
// names, file extensions, ids read from files): the same in every locale, and
// bytes outside ASCII are left as they are.
#pragma once

#include <string>
#include <string_view>

namespace gw::text {

// A-Z to a-z only; std::tolower would follow the user's locale.
[[nodiscard]] std::string ascii_lower(std::string_view text);

// Without leading and trailing ASCII white space (space, \t, \n, \r, \f, \v).
[[nodiscard]] std::string_view trimmed(std::string_view text);

}  // namespace gw::text
