// Decoding uploaded pictures to grey as a browser shows them: orientation
// tags, transparency over white, and refusing pictures too large to decode.
#include "demo-server/images.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace gw::demo {
namespace {

// An Exif block holding only an orientation tag, in either byte order.
std::string exif_block(int orientation, bool little_endian) {
  auto u16 = [&](unsigned v) {
    return little_endian ? std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}
                         : std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xff)};
  };
  auto u32 = [&](unsigned v) {
    return little_endian ? u16(v & 0xffff) + u16(v >> 16) : u16(v >> 16) + u16(v & 0xffff);
  };
  std::string tiff = std::string(little_endian ? "II" : "MM") + u16(42) + u32(8);
  tiff += u16(1) + u16(0x0112) + u16(3) + u32(1) + u16(static_cast<unsigned>(orientation)) + u16(0) + u32(0);
  return std::string("Exif\0\0", 6) + tiff;
}

// A JPEG of a 60 × 40 picture whose left half is black, with an Exif block
// right after the start marker.
std::string jpeg_with_exif(const std::string& exif) {
  const int width = 60;
  const int height = 40;
  std::vector<unsigned char> bgrx(static_cast<std::size_t>(width) * height * 4, 255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width / 2; ++x) std::memset(&bgrx[(static_cast<std::size_t>(y) * width + x) * 4], 0, 3);
  }
  std::string jpeg = encode_jpeg(bgrx.data(), width, height, width * 4, 95);
  std::size_t length = exif.size() + 2;
  std::string segment = std::string("\xff\xe1") + static_cast<char>(length >> 8) + static_cast<char>(length & 0xff);
  return jpeg.substr(0, 2) + segment + exif + jpeg.substr(2);
}

float at(const Grey& g, int x, int y) { return g.pixels[static_cast<std::size_t>(y) * g.width + x]; }

TEST(Pictures, OrientationTagsTurnTheStoredPixels) {
  // Stored 3 × 2:  a b c / d e f
  const Grey stored{3, 2, {1, 2, 3, 4, 5, 6}};
  struct Case {
    int orientation;
    int width;
    std::vector<float> shown;
  };
  const Case cases[] = {
      {1, 3, {1, 2, 3, 4, 5, 6}}, {2, 3, {3, 2, 1, 6, 5, 4}}, {3, 3, {6, 5, 4, 3, 2, 1}}, {4, 3, {4, 5, 6, 1, 2, 3}},
      {5, 2, {1, 4, 2, 5, 3, 6}}, {6, 2, {4, 1, 5, 2, 6, 3}}, {7, 2, {6, 3, 5, 2, 4, 1}}, {8, 2, {3, 6, 2, 5, 1, 4}},
  };
  for (const Case& c : cases) {
    Grey shown = oriented(stored, c.orientation);
    EXPECT_EQ(shown.width, c.width) << c.orientation;
    EXPECT_EQ(shown.pixels, c.shown) << c.orientation;
  }
}

TEST(Pictures, ReadsTheOrientationTagAndIgnoresBrokenExif) {
  for (bool little : {true, false}) {
    for (int o = 1; o <= 8; ++o) EXPECT_EQ(exif_orientation(exif_block(o, little)), o);
  }
  std::string good = exif_block(6, true);
  const std::string broken[] = {
      "",
      "Exif",
      std::string("Exif\0\0", 6) + "XX" + good.substr(8),  // unknown byte order
      good.substr(0, 16),                                  // directory cut short
      good.substr(0, good.size() - 6),                     // entry cut short
      exif_block(9, true),                                 // not an orientation
      exif_block(0, false),
  };
  for (const auto& text : broken) EXPECT_EQ(exif_orientation(text), 1) << text.size();
}

TEST(Pictures, AJpegIsShownTurnedByItsOrientationTag) {
  auto upright = decode_jpeg_grey(jpeg_with_exif(exif_block(1, true)));
  ASSERT_TRUE(upright);
  EXPECT_EQ(upright->width, 60);
  EXPECT_LT(at(*upright, 5, 20), 40);  // the black half on the left
  EXPECT_GT(at(*upright, 55, 20), 215);
  for (bool little : {true, false}) {
    // Turned a quarter clockwise: the left half comes to the top.
    auto turned = decode_jpeg_grey(jpeg_with_exif(exif_block(6, little)));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width, 40);
    EXPECT_EQ(turned->height, 60);
    EXPECT_LT(at(*turned, 20, 5), 40);
    EXPECT_GT(at(*turned, 20, 55), 215);
    // The same through the picture reader, by either JPEG type name.
    for (const char* type : {"image/jpeg", "image/jpg"}) {
      auto picture = decode_picture_grey(jpeg_with_exif(exif_block(6, little)), type);
      ASSERT_TRUE(picture);
      EXPECT_EQ(picture->width, 40);
    }
  }
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

TEST(Pictures, PngAndWebpTransparencyLiesOverWhitePaper) {
  // Left third opaque black, middle third half-transparent black, right third clear.
  const int width = 30;
  const int height = 10;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_rectangle(cr, 0, 0, 10, height);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_rectangle(cr, 10, 0, 10, height);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::string png;
  ASSERT_EQ(cairo_surface_write_to_png_stream(surface, append, &png), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < 20; ++x) rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3] = x < 10 ? 255 : 128;
  }
  std::uint8_t* webp_bytes = nullptr;
  std::size_t webp_size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &webp_bytes);
  ASSERT_GT(webp_size, 0u);
  std::string webp(reinterpret_cast<const char*>(webp_bytes), webp_size);
  WebPFree(webp_bytes);

  for (const auto& [type, bytes] : {std::pair{"image/png", png}, std::pair{"image/webp", webp}}) {
    auto grey = decode_picture_grey(bytes, type);
    ASSERT_TRUE(grey) << type;
    EXPECT_EQ(grey->width, width);
    EXPECT_NEAR(at(*grey, 5, 5), 0, 1) << type;
    EXPECT_NEAR(at(*grey, 15, 5), 127, 2) << type;
    EXPECT_NEAR(at(*grey, 25, 5), 255, 1) << type;
    // Cut short, or named as another type: nothing, and no crash.
    EXPECT_FALSE(decode_picture_grey(bytes.substr(0, bytes.size() / 2), type)) << type;
    EXPECT_FALSE(decode_picture_grey(bytes, "application/pdf")) << type;
  }
}

TEST(Pictures, APngTooLargeToDecodeIsRefusedFromItsHeader) {
  // Only the header: a 100 000 × 100 000 picture in a few bytes.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x02\0\0\0", 29);
  EXPECT_FALSE(decode_picture_grey(png, "image/png"));
}

TEST(Pictures, DamagedPicturesNeverCrashTheDecoder) {
  // The Exif block and the headers are where hand-written parsing meets the
  // upload, so that is where the damage goes.
  const std::string jpeg = jpeg_with_exif(exif_block(6, true));
  const int width = 8;
  const int height = 8;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 200);
  std::uint8_t* webp_bytes = nullptr;
  std::size_t webp_size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &webp_bytes);
  std::string webp(reinterpret_cast<const char*>(webp_bytes), webp_size);
  WebPFree(webp_bytes);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  std::string png;
  cairo_surface_write_to_png_stream(surface, append, &png);
  cairo_surface_destroy(surface);

  std::mt19937 random(7);
  for (const auto& [type, good] :
       {std::pair{"image/jpeg", jpeg}, std::pair{"image/png", png}, std::pair{"image/webp", webp}}) {
    for (int round = 0; round < 300; ++round) {
      std::string bytes = good;
      const std::size_t reach = std::min<std::size_t>(bytes.size(), 64);
      for (int hits = 1 + static_cast<int>(random() % 4); hits > 0; --hits) {
        bytes[random() % reach] = static_cast<char>(random());
      }
      if (round % 5 == 0) bytes.resize(random() % bytes.size());
      auto grey = decode_picture_grey(bytes, type);
      if (grey) {
        EXPECT_EQ(grey->pixels.size(), static_cast<std::size_t>(grey->width) * grey->height);
      }
    }
  }
}

}  // namespace
}  // namespace gw::demo
