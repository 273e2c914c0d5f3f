// Unpacks a bundle archive (gzip-compressed tar) into a staging directory.
// Regular files and directories are placed; links make the whole archive
// unacceptable; other special entries are skipped. Nothing is ever written
// outside the destination, whatever the archive holds, and a signed archive
// still cannot fill the disk: its unpacked size and entry count are capped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace gw::ota {

struct UnpackLimits {
  std::uint64_t total_bytes = std::uint64_t{512} * 1024 * 1024;
  std::size_t entries = 20000;
};

// Whether a file's executable bits survive: a program's own files need them,
// a bundle's never do.
enum class FileModes { Plain, KeepExecutable };

// `destination` must be an existing, empty directory that holds no links.
// On success everything placed is flushed to disk, files and folders alike.
// Entries placed before a failure stay where they are.
[[nodiscard]] Result<void> unpack_tar_gz(std::string_view archive, const std::filesystem::path& destination,
                                         const UnpackLimits& limits = {}, FileModes modes = FileModes::Plain);

}  // namespace gw::ota
