#include "shell/navigation.h"

#include <algorithm>
#include <string>

namespace gw::shell {
namespace {

constexpr std::string_view kAppPrefix = "gradewise://app/";

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

bool is_app_uri(std::string_view uri) { return starts_with(uri, kAppPrefix); }

bool frame_may_show(std::string_view uri, std::string_view file_server) {
  if (is_app_uri(uri) || uri == "about:blank" || uri == "about:srcdoc" || starts_with(uri, "blob:") ||
      starts_with(uri, "data:")) {
    return true;
  }
  std::size_t at = 0;
  while (at < file_server.size()) {
    const std::size_t end = std::min(file_server.find_first_of(" ,", at), file_server.size());
    const std::string_view origin = file_server.substr(at, end - at);
    // The origin must end where the path begins: "http://files:80" is not a
    // prefix of the document "http://files:8080/".
    if (!origin.empty() && starts_with(uri, std::string(origin) + "/")) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace gw::shell
