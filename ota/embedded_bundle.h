// The web client bundle built into the program: every file Brotli-compressed
// under its absolute key ("/index.html", "/assets/…"), keys ascending, plus
// the script hashes that every HTML document of the bundle may run. The
// table is generated at build time (tools/embed_bundle); a program links one
// bundle library, which defines `embedded_bundle()`.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gw::ota {

struct EmbeddedFile {
  std::string_view key;
  std::string_view compressed;  // Brotli stream
  std::size_t size;             // bytes once decompressed
};

struct EmbeddedBundle {
  std::string_view id;  // 40 lowercase hex digits derived from the content
  std::span<const EmbeddedFile> files;
  std::span<const std::string_view> script_hashes;  // "'sha256-<base64>'" per script file

  [[nodiscard]] const EmbeddedFile* find(std::string_view key) const;
  // Decompressed on every call; nullopt for an unknown key or a damaged stream.
  [[nodiscard]] std::optional<std::string> get(std::string_view key) const;
};

[[nodiscard]] std::optional<std::string> decompress(const EmbeddedFile& file);

const EmbeddedBundle& embedded_bundle();

}  // namespace gw::ota
