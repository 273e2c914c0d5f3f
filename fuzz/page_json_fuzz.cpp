// Values sent into the page: whatever a command returns, the script text is
// pure ASCII with nothing that could end a string, a script element or a
// line, and it parses back to a value that is sent as the very same text
// (invalid UTF-8 comes back replaced, never as a fault). Strings come back
// exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/page_json.h"

namespace {

void check(const nlohmann::ordered_json& value) {
  const std::string text = gw::shell::json_for_script(value);
  for (unsigned char c : text) {
    if (c >= 0x80 || c < 0x20 || c == '<' || c == '>' || c == '&') std::abort();
  }
  const auto back = nlohmann::ordered_json::parse(text, nullptr, false);
  if (back.is_discarded() || gw::shell::json_for_script(back) != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  // As a document a command built, and as a raw string it passed through.
  if (auto parsed = nlohmann::ordered_json::parse(raw, nullptr, false); !parsed.is_discarded()) check(parsed);
  check(nlohmann::ordered_json(raw));
  check(nlohmann::ordered_json{{"kind", "page"}, {"text", raw}});
  // Text that is valid UTF-8 is carried unchanged.
  if (auto back = nlohmann::ordered_json::parse(gw::shell::json_for_script(raw), nullptr, false);
      back.is_string() && back.get<std::string>() != raw &&
      back.get<std::string>().find("\xEF\xBF\xBD") == std::string::npos) {
    std::abort();
  }
  return 0;
}
