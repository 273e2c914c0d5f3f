// Unpacks a bundle archive (gzip-compressed tar) into a staging directory.
// Regular files and directories are placed; links make the whole archive
// unacceptable; other special entries are skipped. Nothing is ever written
// outside the destination, whatever the archive holds.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace gw::ota {

// `destination` must be an existing, empty directory that holds no links.
// Entries placed before a failure stay where they are.
[[nodiscard]] Result<void> unpack_tar_gz(std::string_view archive, const std::filesystem::path& destination);

}  // namespace gw::ota
