// A bundle that the program downloaded earlier and keeps in its bundle store:
// its id, the directory holding its files (index.html at the top, ota.json
// beside it) and the script hashes its own metadata lists per HTML document.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace gw::ota {

struct DownloadedBundle {
  std::string id;
  std::filesystem::path directory;
  std::map<std::string, std::vector<std::string>, std::less<>> csp_script_hashes;

  friend bool operator==(const DownloadedBundle&, const DownloadedBundle&) = default;
};

}  // namespace gw::ota
