// Where the program keeps per-user files and scratch files on this platform:
// the per-user data folder ($XDG_DATA_HOME, else ~/.local/share, joined with
// the program's identifier) and the temporary directory ($TMPDIR, else /tmp).
#pragma once

#include <filesystem>

#include "base/result.h"

namespace gw::paths {

inline constexpr const char* kIdentifier = "com.brightfold.gradewise";

// The per-user data folder. Nothing is created; callers make what they need.
[[nodiscard]] Result<std::filesystem::path> data_dir();

[[nodiscard]] std::filesystem::path temp_dir();

}  // namespace gw::paths
