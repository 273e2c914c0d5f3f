#include "demo-server/guide_template.h"

#include <cairo.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

#include "demo-server/images.h"

namespace gw::demo {

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Document = std::unique_ptr<PopplerDocument, GObjectUnref>;
using Page = std::unique_ptr<PopplerPage, GObjectUnref>;

struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

constexpr double kMaxSurfaceSide = 32767;  // cairo's limit

// One page drawn on white, as the client's PDF reader draws it, in grey.
std::optional<Grey> render_page(PopplerPage* page) {
  double points_wide = 0;
  double points_high = 0;
  poppler_page_get_size(page, &points_wide, &points_high);
  if (!(points_wide > 0 && points_high > 0)) return std::nullopt;
  double scale = kPdfPageWidth / points_wide;
  double width = kPdfPageWidth;
  double height = std::round(points_high * scale);
  // A page drawn far taller than it is wide would otherwise take any amount
  // of memory, or more rows than an image surface can have; the fingerprint
  // needs only its shape.
  double shrink =
      std::min({1.0, std::sqrt(static_cast<double>(kMaxPicturePixels) / (width * height)), kMaxSurfaceSide / height});
  if (shrink < 1) {
    scale *= shrink;
    width = std::floor(width * shrink);
    height = std::floor(height * shrink);
  }
  if (width < 1 || height < 1) return std::nullopt;
  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  {
    std::unique_ptr<cairo_t, ContextDestroy> cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_scale(cr.get(), scale, scale);
    poppler_page_render(page, cr.get());
  }
  cairo_surface_flush(surface.get());
  Grey grey{static_cast<int>(width), static_cast<int>(height), {}};
  grey.pixels.resize(static_cast<std::size_t>(grey.width) * grey.height);
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < grey.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < grey.width; ++x) {
      std::uint32_t px = row[x];
      grey.pixels[static_cast<std::size_t>(y) * grey.width + x] =
          static_cast<float>(0.299 * (px >> 16 & 0xff) + 0.587 * (px >> 8 & 0xff) + 0.114 * (px & 0xff));
    }
  }
  return grey;
}

// Hands each page to `take` in order, one at a time so that a long paper
// never holds all its pages in memory; false when the document cannot be
// read, a page cannot be drawn, or it has another number of pages.
bool each_pdf_page(std::string_view bytes, int page_count, const std::function<void(const Grey&)>& take) {
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GError* error = nullptr;
  Document document(poppler_document_new_from_bytes(data, nullptr, &error));
  g_bytes_unref(data);
  g_clear_error(&error);
  if (!document || poppler_document_get_n_pages(document.get()) != page_count) return false;
  for (int i = 0; i < page_count; ++i) {
    Page page(poppler_document_get_page(document.get(), i));
    if (!page) return false;
    auto grey = render_page(page.get());
    if (!grey) return false;
    take(*grey);
  }
  return true;
}

// A horizontal rule on the working copy of the page, in its pixels.
struct Rule {
  int top = 0;
  int bottom = 0;
  int left = 0;
  int right = 0;
};

constexpr int kWorkWidth = 600;
constexpr float kInk = 140;

class RuleFinder {
 public:
  explicit RuleFinder(const Grey& page) : m_page(page) {}

  [[nodiscard]] bool dark(int x, int y) const {
    return m_page.pixels[static_cast<std::size_t>(y) * m_page.width + x] < kInk;
  }

  // Rules of at least `min_length` pixels in the rows above `bottom`: runs of
  // ink that bridge gaps of up to two pixels and are nearly solid (a line of
  // text is broken far more often), joined across rows into lines of some
  // thickness; solid bars thicker than a ruled line are left out.
  [[nodiscard]] std::vector<Rule> rules(int bottom, int min_length) const {
    std::vector<Rule> open;
    std::vector<Rule> done;
    for (int y = 0; y < bottom; ++y) {
      std::vector<Rule> next;
      for (const auto& [left, right] : runs(y, min_length)) {
        auto same = std::find_if(open.begin(), open.end(), [&](const Rule& r) {
          return std::abs(r.left - left) <= 3 && std::abs(r.right - right) <= 3;
        });
        if (same != open.end()) {
          next.push_back({same->top, y, std::min(same->left, left), std::max(same->right, right)});
          open.erase(same);
        } else {
          next.push_back({y, y, left, right});
        }
      }
      done.insert(done.end(), open.begin(), open.end());
      open = std::move(next);
    }
    done.insert(done.end(), open.begin(), open.end());
    const int thickest = std::max(3, m_page.height / 120);
    std::erase_if(done, [&](const Rule& r) { return r.bottom - r.top + 1 > thickest; });
    std::sort(done.begin(), done.end(), [](const Rule& a, const Rule& b) { return a.top < b.top; });
    return done;
  }

  // Whether a column, give or take two pixels, is inked over nearly all the rows.
  [[nodiscard]] bool side(int x, int top, int bottom) const {
    int hits = 0;
    for (int y = top; y <= bottom; ++y) {
      for (int dx = -2; dx <= 2; ++dx) {
        int xx = std::clamp(x + dx, 0, m_page.width - 1);
        if (dark(xx, y)) {
          ++hits;
          break;
        }
      }
    }
    return hits >= 0.9 * (bottom - top + 1);
  }

  // The leftmost inked column in a rectangle, or nothing.
  [[nodiscard]] std::optional<int> leftmost_ink(int left, int right, int top, int bottom) const {
    for (int x = std::max(0, left); x < std::min(right, m_page.width); ++x) {
      for (int y = std::max(0, top); y <= std::min(bottom, m_page.height - 1); ++y) {
        if (dark(x, y)) return x;
      }
    }
    return std::nullopt;
  }

 private:
  [[nodiscard]] std::vector<std::pair<int, int>> runs(int y, int min_length) const {
    std::vector<std::pair<int, int>> out;
    int start = -1;
    int last = -1;
    int inked = 0;
    auto close = [&] {
      if (start >= 0 && last - start + 1 >= min_length && inked >= 0.9 * (last - start + 1)) {
        out.emplace_back(start, last);
      }
      start = -1;
      inked = 0;
    };
    for (int x = 0; x < m_page.width; ++x) {
      if (!dark(x, y)) continue;
      if (start >= 0 && x - last > 3) close();
      if (start < 0) start = x;
      last = x;
      ++inked;
    }
    close();
    return out;
  }

  const Grey& m_page;
};

}  // namespace

Region find_identity_region(const Grey& first_page) {
  if (first_page.width < 8 || first_page.height < 8) return kTopBand;
  const int width = kWorkWidth;
  const int height =
      std::clamp(static_cast<int>(std::lround(static_cast<double>(kWorkWidth) * first_page.height / first_page.width)),
                 8, 4 * width);
  const Grey page = scaled(first_page, width, height);
  const RuleFinder finder(page);
  auto fraction = [&](int left, int top, int right, int bottom) {
    return Region{static_cast<double>(left) / width, static_cast<double>(top) / height,
                  static_cast<double>(right - left + 1) / width, static_cast<double>(bottom - top + 1) / height};
  };

  // A box: two rules with the same ends, a little apart, joined by inked sides.
  const std::vector<Rule> rules = finder.rules(height / 2, width * 15 / 100);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const Rule& top = rules[i];
    for (std::size_t j = i + 1; j < rules.size(); ++j) {
      const Rule& bottom = rules[j];
      const int gap = bottom.top - top.bottom;
      if (gap < height / 50 || gap > height * 3 / 10) continue;
      if (std::abs(top.left - bottom.left) > 4 || std::abs(top.right - bottom.right) > 4) continue;
      if (finder.side(top.left, top.top, bottom.bottom) && finder.side(top.right, top.top, bottom.bottom)) {
        return fraction(std::min(top.left, bottom.left), top.top, std::max(top.right, bottom.right), bottom.bottom);
      }
    }
  }

  // A line to write on, with its label ("Name:") just before it.
  const int above = height / 25;
  for (const Rule& line : rules) {
    if (line.top > height * 2 / 5 || line.right - line.left + 1 > width * 9 / 10) continue;
    auto label = finder.leftmost_ink(line.left - width / 4, line.left - 2, line.top - above, line.bottom);
    if (label) return fraction(*label, std::max(0, line.top - above * 3 / 2), line.right, line.bottom);
  }
  return kTopBand;
}

std::optional<GuideTemplate> template_from_guide(std::string_view bytes, std::string_view content_type,
                                                 int page_count) {
  if (page_count < 1) return std::nullopt;
  GuideTemplate out;
  auto take = [&](const Grey& page) {
    if (out.fingerprints.empty()) out.identity_region = find_identity_region(page);
    out.fingerprints.push_back(encode_v1(fingerprint(page)));
  };
  if (content_type == "application/pdf") {
    if (!each_pdf_page(bytes, page_count, take)) return std::nullopt;
    return out;
  }
  // A photo is one page.
  if (page_count != 1) return std::nullopt;
  auto picture = decode_picture_grey(bytes, content_type);
  if (!picture) return std::nullopt;
  take(*picture);
  return out;
}

}  // namespace gw::demo
