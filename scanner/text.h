// Text rules shared by the scanner drivers and the intake: UTF-8 checks and
// white-space handling that knows Unicode's white-space characters, since
// addresses and program output are trimmed the same way everywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gw::scanner {

[[nodiscard]] bool is_valid_utf8(std::string_view text);

// Trims Unicode white space. Text that is not valid UTF-8 is trimmed of ASCII
// white space only.
[[nodiscard]] std::string_view trim(std::string_view text);
[[nodiscard]] std::string_view trim_end(std::string_view text);

[[nodiscard]] bool contains_white_space(std::string_view text);

// Runs of non-white-space characters, in order.
[[nodiscard]] std::vector<std::string_view> words(std::string_view text);

[[nodiscard]] bool iequals_ascii(std::string_view a, std::string_view b);

// Decodes bytes as UTF-8, putting U+FFFD in place of every invalid sequence.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

}  // namespace gw::scanner
