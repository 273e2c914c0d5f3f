// Small exam papers drawn for tests of paper templates: pages drawn with
// cairo at A4 150 dpi, as grey images, photos (JPEG) or one PDF, and the
// upload form the web client sends a marking guide in.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <cairo.h>
#include <nlohmann/json.hpp>

#include "demo-server/fingerprint.h"
#include "demo-server/papers.h"

namespace gw::demo::testing {

inline constexpr int kPageWidth = 1240;
inline constexpr int kPageHeight = 1754;

// Draws in black on a white page of kPageWidth × kPageHeight.
using Drawing = std::function<void(cairo_t*)>;

void block(cairo_t* cr, double x, double y, double width, double height);
void label(cairo_t* cr, double x, double y, const char* text);

[[nodiscard]] Grey draw_page(const Drawing& draw);
[[nodiscard]] std::string jpeg_of(const Grey& page);
// An A4 PDF (595 × 842 points), one page per drawing.
[[nodiscard]] std::string pdf_of(const std::vector<Drawing>& pages);
// `{data, contentType, fileName}` with the bytes as a base64 data URL.
[[nodiscard]] nlohmann::json guide_upload(const std::string& bytes, const std::string& content_type,
                                          const std::string& file_name);

// A paper of `pages` pages: a cover with a title bar, a ruled name box at
// kNameBox and a panel; answer pages each with a block in its own place.
// `variant` moves the blocks, for another paper of the same length.
[[nodiscard]] std::vector<Drawing> paper(int pages, int variant = 0);
inline constexpr Region kNameBox{100.0 / kPageWidth, 200.0 / kPageHeight, 760.0 / kPageWidth, 120.0 / kPageHeight};

}  // namespace gw::demo::testing
