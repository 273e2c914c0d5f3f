// Which documents the browser view may show, and where. The main frame shows
// the client and nothing else: the bridge, and with it every native command,
// belongs to the client's own top-level documents, so a link, a script or a
// frame setting `top.location` must not put anything else there. Frames may
// show what the page's policy lets them show (the file server's documents).
#pragma once

#include <string_view>

namespace gw::shell {

// The address pattern of the client's documents, in WebKit's user-content
// form (the bridge script's allow-list).
inline constexpr const char* kAppDocuments = "gradewise://app/*";

// A document of the client: served by the app protocol from its one host.
[[nodiscard]] bool is_app_uri(std::string_view uri);

// Whether a frame may be navigated to `uri`: the client, an empty or inline
// document, or a document of the file server. `file_server` holds one origin
// or several separated by spaces or commas, as in the build profile.
[[nodiscard]] bool frame_may_show(std::string_view uri, std::string_view file_server);

}  // namespace gw::shell
