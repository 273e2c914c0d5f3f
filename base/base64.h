// Standard base64 (A-Z a-z 0-9 + /, "=" padding): the form in which pages,
// taken files and HTTP bodies cross the command bridge, in which minisign keys
// and signatures are written, and of a script's hash in a content-security
// policy.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gw::base64 {

[[nodiscard]] std::string encode(std::string_view bytes);

// nullopt for text that is not canonical padded base64: a wrong length,
// missing or misplaced padding, a character outside the alphabet (white space
// included), or bits set below the last whole byte. Each byte string thus has
// exactly one accepted text.
[[nodiscard]] std::optional<std::string> decode(std::string_view text);

}  // namespace gw::base64
