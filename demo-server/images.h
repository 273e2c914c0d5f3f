// Page images on the demo server: the JPEG codec (encoding the drawn sample
// pages, decoding uploads to grey for recognition), reading the upload form
// of a page (a base64 data URL), and the folder that keeps uploaded pages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "demo-server/fingerprint.h"

namespace gw::demo {

// JPEG of a 32-bit BGRX pixel buffer (cairo's image layout on little-endian).
[[nodiscard]] std::string encode_jpeg(const unsigned char* bgrx, int width, int height, int stride, int quality);
// Grey pixels of a JPEG as a browser shows it (turned by its orientation
// tag), decoded at a reduced scale when the image is large.
[[nodiscard]] std::optional<Grey> decode_jpeg_grey(std::string_view bytes);

// The most pixels a PNG or WebP picture may have before the server refuses
// to decode it: a small compressed file can describe a huge image.
inline constexpr std::uint64_t kMaxPicturePixels = 16'000'000;

// Grey pixels (luminance 0.299 R + 0.587 G + 0.114 B, transparency over
// white) of a JPEG, PNG or WebP picture; nothing for another type, a picture
// that does not decode or one over the size limit.
[[nodiscard]] std::optional<Grey> decode_picture_grey(std::string_view bytes, std::string_view content_type);

// The orientation tag (1 to 8) of a JPEG's Exif block; 1 when there is none.
[[nodiscard]] int exif_orientation(std::string_view app1);
// The image as it is shown for an orientation tag.
[[nodiscard]] Grey oriented(const Grey& stored, int orientation);

struct DataUrl {
  std::string content_type;
  std::string bytes;
};
// "data:<type>;base64,<payload>"; nothing for anything else.
[[nodiscard]] std::optional<DataUrl> parse_data_url(std::string_view text);

// Uploaded page images and marking guides, one file each, named by a random id.
class ImageFiles {
 public:
  explicit ImageFiles(std::filesystem::path folder) : m_folder(std::move(folder)) {}
  // Saves the bytes and returns the file name ("img_….jpg"); nothing when the
  // type is not one the server keeps or the write fails.
  [[nodiscard]] std::optional<std::string> save(const DataUrl& file, const std::string& prefix);
  [[nodiscard]] std::optional<std::filesystem::path> path_of(const std::string& name) const;
  void remove(const std::string& name) const;

 private:
  std::filesystem::path m_folder;
};

// URL path at which a stored file is served.
[[nodiscard]] inline std::string file_url_path(const std::string& name) { return "/files/" + name; }

}  // namespace gw::demo
