#include "demo-server/fingerprint.h"

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace gw::demo {

namespace {

// For each target sample, the source samples its footprint covers and their
// shares of it (summing to 1).
struct Footprints {
  std::vector<int> begin;  // one more than there are targets
  std::vector<int> index;
  std::vector<double> weight;
};

Footprints footprints(int from, int to) {
  Footprints out;
  out.begin.reserve(static_cast<std::size_t>(to) + 1);
  const double scale = static_cast<double>(from) / to;
  for (int t = 0; t < to; ++t) {
    out.begin.push_back(static_cast<int>(out.index.size()));
    const double lo = t * scale;
    const double hi = std::min(static_cast<double>(from), lo + scale);
    for (int s = static_cast<int>(std::floor(lo)); s < hi; ++s) {
      const double share = std::min(hi, s + 1.0) - std::max(lo, static_cast<double>(s));
      if (share <= 0) continue;
      out.index.push_back(s);
      out.weight.push_back(share / scale);
    }
  }
  out.begin.push_back(static_cast<int>(out.index.size()));
  return out;
}

// Area-weighted resampling, the same the web client uses in place of a
// canvas's high-quality smoothing: a shrink by two is the 2 × 2 average, and
// an odd last row or column is shared out rather than dropped, so both sides
// fingerprint one image alike.
Grey resample(const Grey& in, int width, int height) {
  if (in.width == width && in.height == height) return in;
  const Footprints xs = footprints(in.width, width);
  std::vector<float> across(static_cast<std::size_t>(width) * in.height);
  for (int y = 0; y < in.height; ++y) {
    const float* row = in.pixels.data() + static_cast<std::size_t>(y) * in.width;
    float* out = across.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      double acc = 0;
      for (int k = xs.begin[x]; k < xs.begin[x + 1]; ++k) acc += row[xs.index[k]] * xs.weight[k];
      out[x] = static_cast<float>(acc);
    }
  }
  const Footprints ys = footprints(in.height, height);
  Grey result{width, height, std::vector<float>(static_cast<std::size_t>(width) * height, 0.0f)};
  for (int y = 0; y < height; ++y) {
    float* out = result.pixels.data() + static_cast<std::size_t>(y) * width;
    for (int k = ys.begin[y]; k < ys.begin[y + 1]; ++k) {
      const float* row = across.data() + static_cast<std::size_t>(ys.index[k]) * width;
      const auto w = static_cast<float>(ys.weight[k]);
      for (int x = 0; x < width; ++x) out[x] += row[x] * w;
    }
  }
  return result;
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
  // Resampling a blank page leaves rounding dust of far below one grey
  // level; scaled up to unit length it would be a pattern of pure noise.
  if (length < 1e-3) {
    std::fill(values.begin(), values.end(), 0.0f);
    return;
  }
  for (float& v : values) v = static_cast<float>(v / length);
}

}  // namespace

Grey scaled(const Grey& image, int width, int height) {
  if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) {
    return Grey{std::max(width, 0), std::max(height, 0),
                std::vector<float>(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0), 255.0f)};
  }
  return resample(image, width, height);
}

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
  if (image.width <= 0 || image.height <= 0) {
    return grid_signature(Grey{kWidth, kHeight, std::vector<float>(kWidth * kHeight, 255.0f)}, kFingerprintColumns,
                          kFingerprintRows);
  }
  Grey work = image;
  while (work.width / 2 >= kWidth && work.height / 2 >= kHeight) work = resample(work, work.width / 2, work.height / 2);
  return grid_signature(resample(work, kWidth, kHeight), kFingerprintColumns, kFingerprintRows);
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
