// The sample papers as the web client sees them: the expected paper's stored
// fingerprints must tell first pages from the rest in the drawn demo stack,
// and recognition must tell the pupils apart.
#include "demo-server/papers.h"

#include <gtest/gtest.h>

#include "demo-server/images.h"

namespace gw::demo {
namespace {

std::vector<float> print_of(Papers& papers, const std::string& paper, int page) {
  auto jpeg = papers.page_jpeg(paper, page);
  EXPECT_TRUE(jpeg) << paper << " " << page;
  auto grey = decode_jpeg_grey(*jpeg);
  EXPECT_TRUE(grey);
  return fingerprint(*grey);
}

TEST(SamplePapers, TemplateSeparatesFirstPagesForSegmentation) {
  Papers papers;
  auto stored = papers.template_fingerprints("chemistry");
  ASSERT_EQ(stored.size(), 6u);
  auto first_template = decode_v1(stored[0]);
  ASSERT_TRUE(first_template);
  for (const std::string paper : {"chemistry-mock-aline-uwase", "chemistry-mock-unnamed"}) {
    float first = similarity(print_of(papers, paper, 1), *first_template);
    float others = -1;
    for (int page = 2; page <= 6; ++page) others = std::max(others, similarity(print_of(papers, paper, page), *first_template));
    // The client trusts a first-page test whose two groups lie at least 0.25 apart.
    EXPECT_GT(first - others, 0.25f) << paper;
  }
}

TEST(SamplePapers, RecognisesEachPupilsFirstPageOnly) {
  Papers papers;
  for (const auto& entry : papers.paper_list()) {
    if (entry.unreadable || entry.family != "chemistry") continue;
    auto grey = decode_jpeg_grey(*papers.page_jpeg(entry.name, 1));
    auto found = papers.recognise(*grey, nullptr);
    ASSERT_TRUE(found) << entry.name;
    ASSERT_TRUE(found->paper) << entry.name;
    EXPECT_EQ(found->paper->name, entry.name);
    auto later = papers.recognise(*decode_jpeg_grey(*papers.page_jpeg(entry.name, 4)), nullptr);
    EXPECT_FALSE(later) << entry.name;
  }
  EXPECT_FALSE(papers.page_jpeg("chemistry-mock-aline-uwase", 7));
  EXPECT_FALSE(papers.recognise_url("https://elsewhere.example/demo/gradewise-papers/nobody/page_01.jpg"));
}

}  // namespace
}  // namespace gw::demo
