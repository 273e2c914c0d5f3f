#include "demo-server/images.h"

#include <sodium.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include <cairo.h>
#include <jpeglib.h>
#include <webp/decode.h>

#include "demo-server/store.h"

namespace gw::demo {

namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void on_jpeg_error(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  std::longjmp(error->jump, 1);
}

float luminance(double r, double g, double b) { return static_cast<float>(0.299 * r + 0.587 * g + 0.114 * b); }

std::uint32_t big_endian32(std::string_view bytes, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// Cairo's PNG reader takes its bytes from a stream.
struct PngSource {
  std::string_view bytes;
  std::size_t at = 0;
};

cairo_status_t read_png_bytes(void* closure, unsigned char* data, unsigned int length) {
  auto* source = static_cast<PngSource*>(closure);
  if (source->bytes.size() - source->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, source->bytes.data() + source->at, length);
  source->at += length;
  return CAIRO_STATUS_SUCCESS;
}

std::optional<Grey> decode_png_grey(std::string_view bytes) {
  // The size is read from the header first, so a huge image is refused
  // before anything is allocated for it.
  static constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
  if (bytes.size() < 24 || bytes.substr(0, 8) != kSignature || bytes.substr(12, 4) != "IHDR") return std::nullopt;
  std::uint64_t width = big_endian32(bytes, 16);
  std::uint64_t height = big_endian32(bytes, 20);
  if (width == 0 || height == 0 || width * height > kMaxPicturePixels) return std::nullopt;
  PngSource source{bytes};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read_png_bytes, &source);
  std::optional<Grey> out;
  cairo_format_t format = cairo_image_surface_get_format(surface);
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
      (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24)) {
    cairo_surface_flush(surface);
    Grey grey{cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface), {}};
    grey.pixels.resize(static_cast<std::size_t>(grey.width) * grey.height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < grey.height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < grey.width; ++x) {
        std::uint32_t px = row[x];
        // Premultiplied colour over white: the colour's share plus the paper's.
        double alpha = format == CAIRO_FORMAT_ARGB32 ? (px >> 24) : 255;
        grey.pixels[static_cast<std::size_t>(y) * grey.width + x] =
            luminance(px >> 16 & 0xff, px >> 8 & 0xff, px & 0xff) + static_cast<float>(255 - alpha);
      }
    }
    out = std::move(grey);
  }
  cairo_surface_destroy(surface);
  return out;
}

std::optional<Grey> decode_webp_grey(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  int width = 0;
  int height = 0;
  if (!WebPGetInfo(data, bytes.size(), &width, &height) || width <= 0 || height <= 0 ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPicturePixels) {
    return std::nullopt;
  }
  std::uint8_t* rgba = WebPDecodeRGBA(data, bytes.size(), &width, &height);
  if (!rgba) return std::nullopt;
  Grey grey{width, height, std::vector<float>(static_cast<std::size_t>(width) * height)};
  for (std::size_t i = 0; i < grey.pixels.size(); ++i) {
    const std::uint8_t* px = rgba + 4 * i;
    double alpha = px[3] / 255.0;
    grey.pixels[i] = static_cast<float>(luminance(px[0], px[1], px[2]) * alpha + 255 * (1 - alpha));
  }
  WebPFree(rgba);
  return grey;
}

}  // namespace

int exif_orientation(std::string_view app1) {
  // "Exif\0\0", then a TIFF header and its first directory of 12-byte entries.
  if (app1.size() < 14 || app1.substr(0, 6) != std::string_view("Exif\0\0", 6)) return 1;
  std::string_view tiff = app1.substr(6);
  bool little = tiff.substr(0, 2) == "II";
  if (!little && tiff.substr(0, 2) != "MM") return 1;
  auto u16 = [&](std::size_t at) -> std::uint32_t {
    auto a = static_cast<unsigned char>(tiff[at]);
    auto b = static_cast<unsigned char>(tiff[at + 1]);
    return little ? (b << 8 | a) : (a << 8 | b);
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t {
    return little ? (u16(at + 2) << 16 | u16(at)) : (u16(at) << 16 | u16(at + 2));
  };
  if (tiff.size() < 8 || u16(2) != 42) return 1;
  std::size_t directory = u32(4);
  if (directory + 2 > tiff.size()) return 1;
  std::size_t entries = u16(directory);
  for (std::size_t i = 0; i < entries; ++i) {
    std::size_t entry = directory + 2 + 12 * i;
    if (entry + 12 > tiff.size()) return 1;
    // Tag 0x0112, one SHORT.
    if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
      std::uint32_t value = u16(entry + 8);
      return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
  }
  return 1;
}

Grey oriented(const Grey& stored, int orientation) {
  if (orientation < 2 || orientation > 8) return stored;
  const int w = stored.width;
  const int h = stored.height;
  const bool turned = orientation >= 5;
  Grey out{turned ? h : w, turned ? w : h, {}};
  out.pixels.resize(stored.pixels.size());
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      int sx = x;
      int sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y;
          sy = x;
          break;
        default:
          break;
      }
      out.pixels[static_cast<std::size_t>(y) * out.width + x] = stored.pixels[static_cast<std::size_t>(sy) * w + sx];
    }
  }
  return out;
}

std::string encode_jpeg(const unsigned char* bgrx, int width, int height, int stride, int quality) {
  jpeg_compress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = on_jpeg_error;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<JSAMPROW>(bgrx + static_cast<std::ptrdiff_t>(info.next_scanline) * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

std::optional<Grey> decode_jpeg_grey(std::string_view bytes) {
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = on_jpeg_error;
  Grey grey;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  if (static_cast<std::uint64_t>(info.image_width) * info.image_height > 40'000'000ULL) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  info.out_color_space = JCS_GRAYSCALE;
  // Recognition needs no more than about 1000 pixels on the longer side.
  unsigned longer = std::max(info.image_width, info.image_height);
  info.scale_num = 1;
  info.scale_denom = longer > 4000 ? 4 : longer > 2000 ? 2 : 1;
  int orientation = 1;
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1) {
      orientation = exif_orientation({reinterpret_cast<const char*>(m->data), m->data_length});
      if (orientation != 1) break;
    }
  }
  jpeg_start_decompress(&info);
  grey.width = static_cast<int>(info.output_width);
  grey.height = static_cast<int>(info.output_height);
  grey.pixels.resize(static_cast<std::size_t>(grey.width) * grey.height);
  std::vector<unsigned char> row(info.output_width);
  while (info.output_scanline < info.output_height) {
    unsigned char* rows[] = {row.data()};
    std::size_t y = info.output_scanline;
    jpeg_read_scanlines(&info, rows, 1);
    for (std::size_t x = 0; x < row.size(); ++x) grey.pixels[y * grey.width + x] = row[x];
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return oriented(grey, orientation);
}

std::optional<Grey> decode_picture_grey(std::string_view bytes, std::string_view content_type) {
  if (content_type == "image/jpeg" || content_type == "image/jpg") return decode_jpeg_grey(bytes);
  if (content_type == "image/png") return decode_png_grey(bytes);
  if (content_type == "image/webp") return decode_webp_grey(bytes);
  return std::nullopt;
}

std::optional<DataUrl> parse_data_url(std::string_view text) {
  static constexpr std::string_view kData = "data:";
  static constexpr std::string_view kBase64 = ";base64,";
  if (text.substr(0, kData.size()) != kData) return std::nullopt;
  auto marker = text.find(kBase64);
  if (marker == std::string_view::npos) return std::nullopt;
  DataUrl out;
  out.content_type = std::string(text.substr(kData.size(), marker - kData.size()));
  std::string_view payload = text.substr(marker + kBase64.size());
  out.bytes.resize(payload.size() * 3 / 4 + 3);
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.bytes.data()), out.bytes.size(), payload.data(),
                        payload.size(), "\r\n ", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.bytes.resize(length);
  return out;
}

std::optional<std::string> ImageFiles::save(const DataUrl& file, const std::string& prefix) {
  static const std::map<std::string, std::string> kExtensions = {{"image/jpeg", "jpg"},
                                                                 {"image/jpg", "jpg"},
                                                                 {"image/png", "png"},
                                                                 {"image/webp", "webp"},
                                                                 {"application/pdf", "pdf"}};
  auto ext = kExtensions.find(file.content_type);
  if (ext == kExtensions.end() || file.bytes.empty()) return std::nullopt;
  std::string name = Store::new_id(prefix) + "." + ext->second;
  std::ofstream out(m_folder / name, std::ios::binary);
  out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
  if (!out) return std::nullopt;
  return name;
}

std::optional<std::filesystem::path> ImageFiles::path_of(const std::string& name) const {
  if (name.empty() || name.find('/') != std::string::npos || name.front() == '.') return std::nullopt;
  auto path = m_folder / name;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

void ImageFiles::remove(const std::string& name) const {
  if (auto path = path_of(name)) {
    std::error_code ec;
    std::filesystem::remove(*path, ec);
  }
}

}  // namespace gw::demo
