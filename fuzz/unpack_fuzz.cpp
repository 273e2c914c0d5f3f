// Archive unpacking: whatever the bytes hold, nothing may appear outside the
// destination folder, and nothing inside it may be a link.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "ota/unpack.h"

namespace fs = std::filesystem;

namespace {

const fs::path& sandbox() {
  static const fs::path root = [] {
    auto path = fs::temp_directory_path() / ("gw-fuzz-unpack-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path destination = sandbox() / "staging";
  fs::remove_all(destination);
  fs::create_directories(destination);
  (void)gw::ota::unpack_tar_gz(std::string_view(reinterpret_cast<const char*>(data), size), destination);
  for (const auto& entry : fs::directory_iterator(sandbox())) {
    if (entry.path() != destination) std::abort();  // something escaped
  }
  for (const auto& entry : fs::recursive_directory_iterator(destination)) {
    if (entry.is_symlink()) std::abort();
  }
  return 0;
}
