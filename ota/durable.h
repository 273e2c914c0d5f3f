// Steps that make file-system changes survive a power loss, not only a crash.
// A killed process leaves its writes in the page cache, where the kernel
// still flushes them; power loss drops whatever was not flushed, and may
// keep a rename while dropping the data it renamed. So a file's data is
// flushed before a rename exposes it, and the folder that holds a new or
// renamed entry is flushed after the change.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace gw::ota {

// Flushes a file's data, or a folder's entries, to disk.
[[nodiscard]] Result<void> sync_path(const std::filesystem::path& path);

// Writes `content` to `path` (created or truncated, never through a link)
// and flushes it before returning.
[[nodiscard]] Result<void> write_durably(const std::filesystem::path& path, std::string_view content);

// Creates `path` with any missing parents, flushing the folder above each one
// it creates, so that the new folders are still there after a power loss.
[[nodiscard]] Result<void> create_directories_durably(const std::filesystem::path& path);

}  // namespace gw::ota
