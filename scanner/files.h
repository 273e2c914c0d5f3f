// Whole-file reading with the system's error text, for page files that are
// read once and sent.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace gw::scanner {

[[nodiscard]] Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace gw::scanner
