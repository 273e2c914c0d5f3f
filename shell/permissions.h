// Which of the browser view's permission requests the host grants. The page
// may use the camera (the photo dialog) while the client itself is the
// document shown; nothing else a page can ask for (microphone, location,
// notifications, device lists, …) is ever granted, and nothing is granted to
// any other document.
#pragma once

#include <string_view>

namespace gw::shell {

// What a request asks for, as far as the decision cares.
enum class PermissionKind {
  camera,             // a video device only
  camera_with_sound,  // a video and an audio device
  microphone,         // an audio device only
  other,              // anything else WebKit may ask about
};

enum class PermissionAnswer { allow, deny };

// `document_uri` is the address of the document the view shows when the
// request arrives.
[[nodiscard]] PermissionAnswer answer_permission(PermissionKind kind, std::string_view document_uri);

}  // namespace gw::shell
