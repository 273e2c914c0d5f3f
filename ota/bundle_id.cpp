#include "ota/bundle_id.h"

namespace gw::ota {
namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

bool is_bundle_id(std::string_view id) {
  if (id.empty() || id.size() > 128 || !is_ascii_alnum(id.front())) return false;
  for (char c : id.substr(1)) {
    if (!is_ascii_alnum(c) && c != '.' && c != '-' && c != '_') return false;
  }
  return true;
}

}  // namespace gw::ota
