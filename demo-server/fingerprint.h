// Page fingerprints: 816 numbers (24 columns × 34 rows) describing a page's
// grey-level layout, compared by their dot product. The server computes them
// for the expected paper of an assessment (its drawn sample papers, or a
// teacher's guide that is the paper), step for step as the web client
// computes a scanned page's, and stores them in the "v1:" form the client
// decodes; it also uses them, and finer grids of the name box,
// to recognise the sample pages that come back to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gw::demo {

// A grey image, one value 0 (black) to 255 (white) per pixel, row by row.
struct Grey {
  int width = 0;
  int height = 0;
  std::vector<float> pixels;
};

inline constexpr int kFingerprintColumns = 24;
inline constexpr int kFingerprintRows = 34;
inline constexpr int kFingerprintSize = kFingerprintColumns * kFingerprintRows;

// The page's fingerprint: halved while both halves stay at least 192 × 272,
// stretched to 192 × 272 (both by area-weighted resampling), averaged in 8 × 8 cells, inverted (255 − v),
// centred on its mean and scaled to unit length.
[[nodiscard]] std::vector<float> fingerprint(const Grey& image);

// "v1:" + base64 of one signed byte per value.
[[nodiscard]] std::string encode_v1(const std::vector<float>& fingerprint);
// The stored form back into a unit vector; nothing for any malformed text.
[[nodiscard]] std::optional<std::vector<float>> decode_v1(std::string_view text);

// Cosine of two unit vectors of the same length (0 when the lengths differ).
[[nodiscard]] float similarity(const std::vector<float>& a, const std::vector<float>& b);

// An inverted, centred, unit-length grid of cell means of the whole image;
// the building block of the fingerprint, also used for name boxes.
[[nodiscard]] std::vector<float> grid_signature(const Grey& image, int columns, int rows);

// The image resampled to another size, each new pixel the area-weighted mean
// of the pixels it covers (the fingerprint's smoothing).
[[nodiscard]] Grey scaled(const Grey& image, int width, int height);

// The part of an image inside a rectangle given as fractions of its size.
[[nodiscard]] Grey crop(const Grey& image, double x, double y, double width, double height);

}  // namespace gw::demo
