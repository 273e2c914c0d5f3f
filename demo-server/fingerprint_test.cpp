// Page fingerprints in the stored "v1:" form the web client decodes.
#include "demo-server/fingerprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace gw::demo {
namespace {

// A white page with a dark block at a given place.
Grey page_with_block(int x0, int y0, int x1, int y1, int width = 600, int height = 850) {
  Grey g{width, height, std::vector<float>(static_cast<std::size_t>(width) * height, 255.0f)};
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) g.pixels[static_cast<std::size_t>(y) * width + x] = 20.0f;
  }
  return g;
}

TEST(Fingerprint, IsCentredUnitLengthAndSeparatesLayouts) {
  auto top = fingerprint(page_with_block(50, 50, 550, 200));
  ASSERT_EQ(top.size(), static_cast<std::size_t>(kFingerprintSize));
  EXPECT_NEAR(std::accumulate(top.begin(), top.end(), 0.0), 0.0, 1e-4);
  EXPECT_NEAR(similarity(top, top), 1.0, 1e-4);
  // The same layout at another resolution still matches; another layout does not.
  EXPECT_GT(similarity(top, fingerprint(page_with_block(100, 100, 1100, 400, 1200, 1700))), 0.95);
  EXPECT_LT(similarity(top, fingerprint(page_with_block(50, 600, 550, 800))), 0.2);
  // A blank page has nothing to normalise and stays all zeros.
  auto blank = fingerprint(Grey{200, 300, std::vector<float>(200 * 300, 255.0f)});
  EXPECT_EQ(std::count(blank.begin(), blank.end(), 0.0f), kFingerprintSize);
}

TEST(Fingerprint, StoredFormRoundTripsAndRejectsMalformedText) {
  auto print = fingerprint(page_with_block(80, 300, 400, 420));
  std::string text = encode_v1(print);
  ASSERT_EQ(text.rfind("v1:", 0), 0u);
  auto back = decode_v1(text);
  ASSERT_TRUE(back);
  EXPECT_GT(similarity(print, *back), 0.999);

  std::string short_text = encode_v1(std::vector<float>(815, 0.5f));
  for (const std::string& bad :
       {std::string("v2:") + text.substr(3), text.substr(3), std::string("v1:@@@@"), short_text, std::string("v1:")}) {
    EXPECT_FALSE(decode_v1(bad)) << bad.substr(0, 12);
  }
}

TEST(Fingerprint, CropTakesTheRegionAsFractions) {
  Grey g = page_with_block(0, 0, 300, 425);  // the top-left quarter is dark
  Grey quarter = crop(g, 0, 0, 0.5, 0.5);
  EXPECT_EQ(quarter.width, 300);
  EXPECT_EQ(quarter.height, 425);
  EXPECT_FLOAT_EQ(*std::max_element(quarter.pixels.begin(), quarter.pixels.end()), 20.0f);
  Grey outside = crop(g, 0.9, 0.9, 0.5, 0.5);  // clamped to the page
  EXPECT_EQ(outside.width, 60);
  EXPECT_EQ(outside.height, 85);
}

}  // namespace
}  // namespace gw::demo
