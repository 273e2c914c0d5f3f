#include "base/paths.h"

#include <cstdlib>
#include <optional>

namespace gw::paths {
namespace {

// Relative values are ignored, as the XDG base directory rules ask: they
// would name a different folder depending on the working directory.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

Result<std::filesystem::path> data_dir() {
  if (auto xdg = absolute_env("XDG_DATA_HOME")) return *xdg / kIdentifier;
  if (auto home = absolute_env("HOME")) return *home / ".local" / "share" / kIdentifier;
  return fail("the per-user data folder is unknown: neither XDG_DATA_HOME nor HOME names an absolute folder");
}

std::filesystem::path temp_dir() {
  if (auto tmp = absolute_env("TMPDIR")) return *tmp;
  return "/tmp";
}

}  // namespace gw::paths
