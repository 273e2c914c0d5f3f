// The sample papers as the web client sees them: the expected paper's stored
// fingerprints must tell first pages from the rest in the drawn demo stack,
// and recognition must tell the pupils apart.
#include "demo-server/papers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  struct Case {
    std::string family;
    int pages;
    std::vector<std::string> papers;
  };
  for (const Case& c : {Case{"chemistry", 6, {"chemistry-mock-aline-uwase", "chemistry-mock-unnamed"}},
                        Case{"quiz", 4, {"physics-quiz-kevin-manzi", "physics-quiz-unnamed"}},
                        Case{"algebra", 3, {"algebra-quiz-ruth-achieng", "algebra-quiz-sam-otieno"}}}) {
    auto stored = papers.template_fingerprints(c.family);
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(c.pages)) << c.family;
    auto first_template = decode_v1(stored[0]);
    ASSERT_TRUE(first_template);
    for (const std::string& paper : c.papers) {
      float first = similarity(print_of(papers, paper, 1), *first_template);
      float others = -1;
      for (int page = 2; page <= c.pages; ++page) {
        others = std::max(others, similarity(print_of(papers, paper, page), *first_template));
      }
      // The client trusts a first-page test whose two groups lie at least 0.25 apart.
      EXPECT_GT(first - others, 0.25f) << paper;
    }
  }
}

TEST(SamplePapers, RecognisesEachPupilsFirstPageOnly) {
  Papers papers;
  for (const auto& entry : papers.paper_list()) {
    // The quiz shares its pupils with the exams, and the algebra quiz its cover
    // with the quiz: no cover may be read as another paper's.
    if (entry.unreadable || (entry.family != "chemistry" && entry.family != "quiz" && entry.family != "algebra"))
      continue;
    auto grey = decode_jpeg_grey(*papers.page_jpeg(entry.name, 1));
    auto found = papers.recognise(*grey, nullptr);
    ASSERT_TRUE(found) << entry.name;
    ASSERT_TRUE(found->paper) << entry.name;
    EXPECT_EQ(found->paper->name, entry.name);
    auto later = papers.recognise(*decode_jpeg_grey(*papers.page_jpeg(entry.name, entry.pages)), nullptr);
    EXPECT_FALSE(later) << entry.name;
  }
  EXPECT_FALSE(papers.page_jpeg("chemistry-mock-aline-uwase", 7));
  EXPECT_FALSE(papers.recognise_url("https://elsewhere.example/demo/gradewise-papers/nobody/page_01.jpg"));
}

}  // namespace
}  // namespace gw::demo
