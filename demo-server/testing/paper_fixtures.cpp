#include "demo-server/testing/paper_fixtures.h"

#include <cairo-pdf.h>
#include <sodium.h>

#include <cstring>

#include "demo-server/images.h"

namespace gw::demo::testing {

namespace {

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void block(cairo_t* cr, double x, double y, double width, double height) {
  cairo_rectangle(cr, x, y, width, height);
  cairo_fill(cr);
}

void label(cairo_t* cr, double x, double y, const char* text) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 24);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text);
}

Grey draw_page(const Drawing& draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPageWidth, kPageHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  Grey g{kPageWidth, kPageHeight, {}};
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kPageHeight; ++y) {
    for (int x = 0; x < kPageWidth; ++x) {
      const unsigned char* px = data + static_cast<std::ptrdiff_t>(y) * stride + 4 * x;
      g.pixels.push_back(static_cast<float>(0.299 * px[2] + 0.587 * px[1] + 0.114 * px[0]));
    }
  }
  cairo_surface_destroy(surface);
  return g;
}

std::string jpeg_of(const Grey& page) {
  std::vector<unsigned char> bgrx;
  bgrx.reserve(page.pixels.size() * 4);
  for (float v : page.pixels) {
    auto c = static_cast<unsigned char>(v);
    bgrx.insert(bgrx.end(), {c, c, c, 255});
  }
  return encode_jpeg(bgrx.data(), page.width, page.height, page.width * 4, 90);
}

std::string pdf_of(const std::vector<Drawing>& pages) {
  std::string bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &bytes, 595, 842);
  cairo_t* cr = cairo_create(surface);
  for (const auto& draw : pages) {
    cairo_save(cr);
    cairo_scale(cr, 595.0 / kPageWidth, 842.0 / kPageHeight);
    cairo_set_source_rgb(cr, 0, 0, 0);
    draw(cr);
    cairo_restore(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return bytes;
}

nlohmann::json guide_upload(const std::string& bytes, const std::string& content_type, const std::string& file_name) {
  std::string b64(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  b64.resize(std::strlen(b64.c_str()));
  return {{"data", "data:" + content_type + ";base64," + b64}, {"contentType", content_type}, {"fileName", file_name}};
}

std::vector<Drawing> paper(int pages, int variant) {
  std::vector<Drawing> out;
  out.push_back([](cairo_t* cr) {
    block(cr, 90, 80, 1060, 40);
    cairo_set_line_width(cr, 3);
    cairo_rectangle(cr, kNameBox.x * kPageWidth, kNameBox.y * kPageHeight, kNameBox.width * kPageWidth,
                    kNameBox.height * kPageHeight);
    cairo_stroke(cr);
    label(cr, 114, 236, "Name:");
    block(cr, 90, 900, 1060, 300);
  });
  for (int page = 2; page <= pages; ++page) {
    // Blocks walk down and across the page, so no two pages look alike.
    const int step = (page - 2 + variant * 3) % 8;
    out.push_back([step](cairo_t* cr) {
      block(cr, 90, 80, 1060, 40);
      block(cr, 90 + (step % 2) * 560, 250 + (step / 2) * 330, 500, 280);
    });
  }
  return out;
}

}  // namespace gw::demo::testing
