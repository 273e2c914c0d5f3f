// Page fingerprints in the stored "v1:" form the web client decodes.
#include "demo-server/fingerprint.h"

#include <gtest/gtest.h>
#include <sodium.h>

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

// The pattern the web client's fingerprint of the fixture below was made
// from: a title bar, fine hatching, a grey ramp and a checkerboard on an odd
// size, so that every step of the halving and the stretch shows.
Grey client_fixture_page() {
  constexpr int kW = 1001;
  constexpr int kH = 1417;
  Grey g{kW, kH, std::vector<float>(static_cast<std::size_t>(kW) * kH)};
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      int v = 250;
      if (x >= 100 && x < 900 && y >= 80 && y < 200) {
        v = 30;
      } else if (y >= 300 && y < 800 && (x / 3 + y / 5) % 7 == 0) {
        v = 60;
      } else if (y >= 900 && y < 1300) {
        v = x * 255 / 1000;
      } else if (x >= 700 && y >= 1350 && (x + y) % 2 == 0) {
        v = 0;
      }
      g.pixels[static_cast<std::size_t>(y) * kW + x] = static_cast<float>(v);
    }
  }
  return g;
}

std::vector<int> stored_bytes(const std::string& text) {
  std::vector<unsigned char> bytes(text.size());
  std::size_t length = 0;
  EXPECT_EQ(sodium_base642bin(bytes.data(), bytes.size(), text.data() + 3, text.size() - 3, nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  std::vector<int> out;
  for (std::size_t i = 0; i < length; ++i) out.push_back(static_cast<signed char>(bytes[i]));
  return out;
}

TEST(Fingerprint, AgreesWithTheWebClientsFingerprintOfTheSamePixels) {
  // encodeFingerprint(fingerprintFromPixels(...)) of web/src/automark/fingerprint.ts
  // for client_fixture_page() as grey RGBA.
  const std::string client =
      "v1:1tbW1tbW1tbW1tbW1tbW1tbW1tbW1tbW1tbd4uLi4uLi4uLi4uLi4uLi4uLi3dbW1tYxbm5ubm5ubm5ubm5ubm5ubm5uLtbW1"
      "tYxbm5ubm5ubm5ubm5ubm5ubm5uLtbW1tYfT09PT09PT09PT09PT09PT09PHNbW1tbW1tbW1tbW1tbW1tbW1tbW1tbW1tbW1tbW1"
      "tbW1tbW1tbW1tbW1tbW1tbW1tbW5eXl5eXl5eXl5eXl5eXl5eXl5eXl5eXl6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6"
      "enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6Ono6enp6enp6eno6enp6enp6enp6enp6enp6enp6enp6"
      "enp6Ono6ejp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6"
      "enp6enp6enp6enp6enp6enp6enp6eno6enp6enp6enp6enp6enp6enp6enp6enp6Ono6ejp6enp6enp6enp6enp6enp6enp6enp6"
      "enp6enp6enp2tra2tra2tra2tra2tra2tra2tra2tra1tbW1tbW1tbW1tbW1tbW1tbW1tbW1tbWGhcVEg8MCQYDAP369/Tx7uvo5"
      "eLf3NnWf3hwaWJaU0xEPTYuJyAYEQoC+/Ts5d7Wf3hwaWJaU0xEPTYuJyAYEQoC+/Ts5d7Wf3hwaWJaU0xEPTYuJyAYEQoC+/Ts5"
      "d7Wf3hwaWJaU0xEPTYuJyAYEQoC+/Ts5d7Wf3hwaWJaU0xEPTYuJyAYEQoC+/Ts5d7Wf3hwaWJaU0xEPTYuJyAYEQoC+/Ts5d7Wf"
      "3hwaWJaU0xEPTYuJyAYEQoC+/Ts5d7Wf3hwaWJaU0xEPTYuJyAYEQoC+/Ts5d7Wf3hwaWJaU0xEPTYuJyAYEQoC+/Ts5d7W9/X08"
      "vHv7u3r6ujn5uTj4eDf3dza2dfW1tbW1tbW1tbW1tbW1tbW1uEKCgoKCgoK1tbW1tbW1tbW1tbW1tbW1uksLCwsLCws";
  std::vector<int> theirs = stored_bytes(client);
  std::vector<int> ours = stored_bytes(encode_v1(fingerprint(client_fixture_page())));
  ASSERT_EQ(theirs.size(), static_cast<std::size_t>(kFingerprintSize));
  ASSERT_EQ(ours.size(), theirs.size());
  // Single and double precision may round a value to neighbouring steps, no more.
  int off = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    EXPECT_LE(std::abs(ours[i] - theirs[i]), 1) << "cell " << i;
    off += ours[i] != theirs[i];
  }
  EXPECT_LE(off, kFingerprintSize / 50);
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
