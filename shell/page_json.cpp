#include "shell/page_json.h"

namespace gw::shell {

std::string json_for_script(const nlohmann::ordered_json& value) {
  // ensure_ascii escapes U+2028 and U+2029 with every other non-ASCII
  // character; invalid UTF-8 from a command becomes U+FFFD instead of
  // throwing on the main loop.
  const std::string text = value.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace gw::shell
