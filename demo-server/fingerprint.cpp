#include "demo-server/fingerprint.h"

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace gw::demo {

namespace {

Grey halve(const Grey& in) {
  Grey out{in.width / 2, in.height / 2, {}};
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      auto at = [&](int xx, int yy) { return in.pixels[static_cast<std::size_t>(yy) * in.width + xx]; };
      out.pixels[static_cast<std::size_t>(y) * out.width + x] =
          (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) / 4.0f;
    }
  }
  return out;
}

Grey stretch(const Grey& in, int width, int height) {
  Grey out{width, height, std::vector<float>(static_cast<std::size_t>(width) * height, 255.0f)};
  if (in.width == 0 || in.height == 0) return out;
  for (int y = 0; y < height; ++y) {
    double sy = std::clamp((y + 0.5) * in.height / height - 0.5, 0.0, in.height - 1.0);
    int y0 = static_cast<int>(sy);
    int y1 = std::min(y0 + 1, in.height - 1);
    double fy = sy - y0;
    for (int x = 0; x < width; ++x) {
      double sx = std::clamp((x + 0.5) * in.width / width - 0.5, 0.0, in.width - 1.0);
      int x0 = static_cast<int>(sx);
      int x1 = std::min(x0 + 1, in.width - 1);
      double fx = sx - x0;
      auto at = [&](int xx, int yy) { return in.pixels[static_cast<std::size_t>(yy) * in.width + xx]; };
      double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
      double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
      out.pixels[static_cast<std::size_t>(y) * width + x] = static_cast<float>(top * (1 - fy) + bottom * fy);
    }
  }
  return out;
}

void centre_and_normalise(std::vector<float>& values) {
  if (values.empty()) return;
  double mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
  double length = 0;
  for (float& v : values) {
    v = static_cast<float>(v - mean);
    length += static_cast<double>(v) * v;
  }
  length = std::sqrt(length);
  if (length == 0) return;
  for (float& v : values) v = static_cast<float>(v / length);
}

}  // namespace

std::vector<float> grid_signature(const Grey& image, int columns, int rows) {
  std::vector<double> sums(static_cast<std::size_t>(columns) * rows, 0.0);
  std::vector<int> counts(sums.size(), 0);
  for (int y = 0; y < image.height; ++y) {
    int row = std::min(rows - 1, y * rows / std::max(1, image.height));
    for (int x = 0; x < image.width; ++x) {
      int col = std::min(columns - 1, x * columns / std::max(1, image.width));
      std::size_t cell = static_cast<std::size_t>(row) * columns + col;
      sums[cell] += image.pixels[static_cast<std::size_t>(y) * image.width + x];
      ++counts[cell];
    }
  }
  std::vector<float> values(sums.size());
  for (std::size_t i = 0; i < sums.size(); ++i) {
    double mean = counts[i] ? sums[i] / counts[i] : 255.0;
    values[i] = static_cast<float>(255.0 - mean);
  }
  centre_and_normalise(values);
  return values;
}

std::vector<float> fingerprint(const Grey& image) {
  constexpr int kWidth = kFingerprintColumns * 8;
  constexpr int kHeight = kFingerprintRows * 8;
  Grey work = image;
  while (work.width / 2 >= kWidth && work.height / 2 >= kHeight) work = halve(work);
  return grid_signature(stretch(work, kWidth, kHeight), kFingerprintColumns, kFingerprintRows);
}

std::string encode_v1(const std::vector<float>& values) {
  float peak = 0;
  for (float v : values) peak = std::max(peak, std::fabs(v));
  std::vector<unsigned char> bytes(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    long q = peak > 0 ? std::lround(values[i] / peak * 127.0f) : 0;
    bytes[i] = static_cast<unsigned char>(static_cast<signed char>(std::clamp(q, -127L, 127L)));
  }
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return "v1:" + text;
}

std::optional<std::vector<float>> decode_v1(std::string_view text) {
  if (text.substr(0, 3) != "v1:") return std::nullopt;
  text.remove_prefix(3);
  if (text.empty()) return std::nullopt;
  std::vector<unsigned char> bytes(text.size());
  std::size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length != static_cast<std::size_t>(kFingerprintSize)) {
    return std::nullopt;
  }
  std::vector<float> values(length);
  for (std::size_t i = 0; i < length; ++i) values[i] = static_cast<float>(static_cast<signed char>(bytes[i]));
  centre_and_normalise(values);
  return values;
}

float similarity(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 0;
  return std::inner_product(a.begin(), a.end(), b.begin(), 0.0f);
}

Grey crop(const Grey& image, double x, double y, double width, double height) {
  int x0 = std::clamp(static_cast<int>(std::lround(x * image.width)), 0, image.width);
  int y0 = std::clamp(static_cast<int>(std::lround(y * image.height)), 0, image.height);
  int x1 = std::clamp(static_cast<int>(std::lround((x + width) * image.width)), x0, image.width);
  int y1 = std::clamp(static_cast<int>(std::lround((y + height) * image.height)), y0, image.height);
  Grey out{x1 - x0, y1 - y0, {}};
  out.pixels.reserve(static_cast<std::size_t>(out.width) * out.height);
  for (int yy = y0; yy < y1; ++yy) {
    auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(yy) * image.width;
    out.pixels.insert(out.pixels.end(), row + x0, row + x1);
  }
  return out;
}

}  // namespace gw::demo
