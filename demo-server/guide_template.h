// Paper templates made from a teacher's own marking guide, when the guide is
// the paper itself: a PDF with as many pages as the expected paper, or a
// photo of a one-page paper. Each page is fingerprinted the way the web client
// fingerprints a scanned page (PDF pages rendered 1650 pixels wide, as the
// client expands a PDF), and the first page is searched for the place where
// the name is written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demo-server/fingerprint.h"
#include "demo-server/papers.h"

namespace gw::demo {

struct GuideTemplate {
  std::vector<std::string> fingerprints;  // "v1:" form, one per page
  Region identity_region;
};

// Width at which PDF pages are rendered, the same as the client's.
inline constexpr int kPdfPageWidth = 1650;

// Nothing when the guide's pages do not number `page_count` exactly, the file
// cannot be read, or a picture is over the size limit.
[[nodiscard]] std::optional<GuideTemplate> template_from_guide(std::string_view bytes, std::string_view content_type,
                                                               int page_count);

// Where a name is written when nothing on the page shows it: the top quarter,
// where school papers put it.
inline constexpr Region kTopBand{0, 0, 1, 0.25};

// Where the name is written on a first page: a ruled box in the top half of
// the page, else a ruled line with a label before it in the top 40 %, else
// the top band.
[[nodiscard]] Region find_identity_region(const Grey& first_page);

}  // namespace gw::demo
