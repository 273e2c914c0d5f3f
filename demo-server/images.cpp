#include "demo-server/images.h"

#include <sodium.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <map>

#include <jpeglib.h>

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

}  // namespace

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
  return grey;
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
