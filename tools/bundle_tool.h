// What the bundle tools (embedding and publishing) share: failing with a
// message, reading whole files, and the content-security-policy token of a
// script, which both must compute alike so that an embedded bundle and a
// published one allow the same scripts.
#pragma once

#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "base/base64.h"

namespace gw::tools {

// Set by each tool's main; prefixes its messages.
inline std::string_view tool_name = "bundle tool";

[[noreturn]] inline void die(const std::string& message) {
  std::cerr << tool_name << ": " << message << "\n";
  std::exit(1);
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "'sha256-<base64>'" as a script-src source.
inline std::string sha256_token(std::string_view content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(content.data(), content.size(), digest, &size, EVP_sha256(), nullptr);
  return "'sha256-" + base64::encode(std::string_view(reinterpret_cast<char*>(digest), size)) + "'";
}

inline bool is_script(std::string_view name) {
  const auto ext = std::filesystem::path(name).extension().string();
  return ext == ".js" || ext == ".mjs" || ext == ".cjs";
}

}  // namespace gw::tools
