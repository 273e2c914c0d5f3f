// Paper templates from a teacher's marking guide: one fingerprint per page of
// a PDF or photo whose pages match the expected paper, and the name's place
// on the first page.
#include "demo-server/guide_template.h"

#include <gtest/gtest.h>

#include <cairo-pdf.h>

#include <string>
#include <vector>

#include "demo-server/images.h"
#include "demo-server/testing/paper_fixtures.h"

namespace gw::demo {
namespace {

using testing::block;
using testing::draw_page;
using testing::Drawing;
using testing::kNameBox;
using testing::kPageHeight;
using testing::kPageWidth;
using testing::label;
using testing::pdf_of;

float best_match(const std::string& stored, const std::vector<Grey>& pages, std::size_t& which) {
  auto print = decode_v1(stored);
  EXPECT_TRUE(print);
  float best = -2;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    float s = similarity(*print, fingerprint(pages[i]));
    if (s > best) {
      best = s;
      which = i;
    }
  }
  return best;
}

void expect_region_near(const Region& found, const Region& expected, double tolerance) {
  EXPECT_NEAR(found.x, expected.x, tolerance);
  EXPECT_NEAR(found.y, expected.y, tolerance);
  EXPECT_NEAR(found.width, expected.width, tolerance);
  EXPECT_NEAR(found.height, expected.height, tolerance);
}

TEST(GuideTemplate, APdfOfThePaperGivesEachPagesFingerprintAndTheNameBox) {
  const auto paper = testing::paper(4);
  auto made = template_from_guide(pdf_of(paper), "application/pdf", 4);
  ASSERT_TRUE(made);
  ASSERT_EQ(made->fingerprints.size(), 4u);
  std::vector<Grey> drawn;
  for (const auto& draw : paper) drawn.push_back(draw_page(draw));
  // Each stored page is the drawn page of its place, and close to it.
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    std::size_t which = 99;
    EXPECT_GT(best_match(made->fingerprints[i], drawn, which), 0.97) << i;
    EXPECT_EQ(which, i);
  }
  expect_region_near(made->identity_region, kNameBox, 0.01);
}

TEST(GuideTemplate, NoTemplateWhenThePagesDoNotMatchOrTheFileIsUnreadable) {
  const auto paper = testing::paper(3);
  std::string pdf = pdf_of(paper);
  Grey cover = draw_page(paper[0]);
  std::string photo = testing::jpeg_of(cover);
  struct Case {
    const char* what;
    std::string bytes;
    const char* type;
    int pages;
  };
  const Case cases[] = {
      {"PDF with fewer pages", pdf, "application/pdf", 4},
      {"PDF with more pages", pdf, "application/pdf", 2},
      {"PDF cut short", pdf.substr(0, pdf.size() / 2), "application/pdf", 3},
      {"not a PDF", "%PDF-1.4 nothing", "application/pdf", 1},
      {"photo for two pages", photo, "image/jpeg", 2},
      {"photo that does not decode", photo.substr(0, 100), "image/jpeg", 1},
      {"no pages", pdf, "application/pdf", 0},
  };
  for (const Case& c : cases) EXPECT_FALSE(template_from_guide(c.bytes, c.type, c.pages)) << c.what;

  // A photo of a one-page paper is its template.
  auto one = template_from_guide(photo, "image/jpeg", 1);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->fingerprints.size(), 1u);
  std::size_t which = 99;
  EXPECT_GT(best_match(one->fingerprints[0], {cover}, which), 0.99);
  expect_region_near(one->identity_region, kNameBox, 0.01);
}

TEST(GuideTemplate, APageFarTallerThanWideIsDrawnWithinTheSizeLimit) {
  std::string bytes;
  auto append = [](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &bytes, 10, 20000);
  cairo_t* cr = cairo_create(surface);
  block(cr, 0, 0, 10, 5000);
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  auto made = template_from_guide(bytes, "application/pdf", 1);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->fingerprints.size(), 1u);
}

TEST(GuideTemplate, FindsTheNameBoxOfEveryDrawnPaper) {
  Papers papers;
  std::vector<std::string> seen;
  for (const auto& drawn : papers.paper_list()) {
    if (std::find(seen.begin(), seen.end(), drawn.family) != seen.end() || drawn.unreadable) continue;
    seen.push_back(drawn.family);
    auto grey = decode_jpeg_grey(*papers.page_jpeg(drawn.name, 1));
    ASSERT_TRUE(grey);
    SCOPED_TRACE(drawn.family);
    expect_region_near(find_identity_region(*grey), papers.family(drawn.family)->name_box, 0.01);
  }
  EXPECT_GE(seen.size(), 4u);
}

TEST(GuideTemplate, ANameLineWithItsLabelOrElseTheTopBand) {
  // "Name: ______" below a title bar.
  Grey line = draw_page([](cairo_t* cr) {
    block(cr, 90, 80, 1060, 40);
    label(cr, 100, 300, "Name:");
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, 200, 302);
    cairo_line_to(cr, 900, 302);
    cairo_stroke(cr);
  });
  Region r = find_identity_region(line);
  EXPECT_NEAR(r.x, 100.0 / kPageWidth, 0.01);
  EXPECT_NEAR(r.x + r.width, 900.0 / kPageWidth, 0.01);
  EXPECT_NEAR(r.y + r.height, 302.0 / kPageHeight, 0.01);
  EXPECT_LT(r.y, 280.0 / kPageHeight);  // the writing above the line is inside
  EXPECT_GT(r.y, 130.0 / kPageHeight);  // the title is not

  const std::pair<const char*, Drawing> unmarked[] = {
      {"blank page", [](cairo_t*) {}},
      {"title bar and text only",
       [](cairo_t* cr) {
         block(cr, 90, 80, 1060, 40);
         label(cr, 100, 300, "Answer every question.");
       }},
      {"a rule without a label", [](cairo_t* cr) { block(cr, 90, 150, 1060, 3); }},
      {"a box in the bottom half",
       [](cairo_t* cr) {
         cairo_set_line_width(cr, 3);
         cairo_rectangle(cr, 100, 1200, 760, 120);
         cairo_stroke(cr);
       }},
  };
  for (const auto& [what, draw] : unmarked) {
    SCOPED_TRACE(what);
    expect_region_near(find_identity_region(draw_page(draw)), kTopBand, 1e-9);
  }
  expect_region_near(find_identity_region(Grey{}), kTopBand, 1e-9);
}

}  // namespace
}  // namespace gw::demo
