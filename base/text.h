// Text helpers shared across the host. The ASCII ones are for protocol words
// (schemes, host names, header names, file extensions, ids read from files):
// the same in every locale, and bytes outside ASCII are left as they are. The
// Unicode ones are for what people and programs write (scanner addresses,
// program output): UTF-8 checks and white space as Unicode knows it, so that
// such text is trimmed the same way everywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gw::text {

// A-Z to a-z only; std::tolower would follow the user's locale.
[[nodiscard]] std::string ascii_lower(std::string_view text);

// Without leading and trailing ASCII white space (space, \t, \n, \r, \f, \v).
[[nodiscard]] std::string_view trimmed(std::string_view text);

[[nodiscard]] bool iequals_ascii(std::string_view a, std::string_view b);

[[nodiscard]] bool is_valid_utf8(std::string_view text);

// Trims Unicode white space. Text that is not valid UTF-8 is trimmed of ASCII
// white space only.
[[nodiscard]] std::string_view trim(std::string_view text);
[[nodiscard]] std::string_view trim_end(std::string_view text);

[[nodiscard]] bool contains_white_space(std::string_view text);

// Runs of non-white-space characters, in order.
[[nodiscard]] std::vector<std::string_view> words(std::string_view text);

// Decodes bytes as UTF-8, putting U+FFFD in place of every invalid sequence.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

// Text from outside (a release server's manifest, an update feed) made fit
// for one log line: it cannot end the line, start a forged one or send a
// terminal its control sequences. C0 controls and DEL become "\n", "\r",
// "\t" or "\xNN"; C1 controls and the Unicode line and paragraph separators
// "\u{NNNN}"; bytes that are not UTF-8 "\xNN"; a backslash is doubled, so
// each escape reads back one way. Everything else stays as it is.
[[nodiscard]] std::string escape_controls(std::string_view text);

}  // namespace gw::text
