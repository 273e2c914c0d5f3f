#include "shell/permissions.h"

#include "shell/navigation.h"

namespace gw::shell {

PermissionAnswer answer_permission(PermissionKind kind, std::string_view document_uri) {
  // The client never records sound; a request that wants it is not the client's.
  if (kind == PermissionKind::camera && is_app_uri(document_uri)) return PermissionAnswer::allow;
  return PermissionAnswer::deny;
}

}  // namespace gw::shell
