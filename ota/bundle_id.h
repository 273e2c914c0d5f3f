// The rule every bundle id meets wherever it enters the program (settings,
// pointer files, manifests): 1 to 128 characters, the first an ASCII letter
// or digit, the others letters, digits, ".", "-" or "_". Such an id is always
// safe to use as one directory name.
#pragma once

#include <string_view>

namespace gw::ota {

[[nodiscard]] bool is_bundle_id(std::string_view id);

}  // namespace gw::ota
