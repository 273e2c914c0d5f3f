// Unpacks a bundle archive (gzip-compressed tar) into a staging directory.
// Regular files and directories are placed; links make the whole archive
// unacceptable; other special entries are skipped. Nothing is ever written
// outside the destination, whatever the archive holds, and a signed archive
// still cannot fill the disk: its unpacked size and entry count are capped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// Hands out the archive's bytes as they become available, one block a call,
// empty at the end. A block stays valid until the next call. A failure ends
// the unpack with its message.
using ArchiveBlocks = std::function<Result<std::string_view>()>;

// The same unpacking, reading the archive while it arrives.
[[nodiscard]] Result<void> unpack_tar_gz(const ArchiveBlocks& blocks, const std::filesystem::path& destination,
                                         const UnpackLimits& limits = {}, FileModes modes = FileModes::Plain);

}  // namespace gw::ota
