// The sample papers the demo server draws itself (cairo + JPEG) and serves at
// /demo/gradewise-papers/<paper>/page_<kk>.jpg: the five sample papers of the
// Physics paper, the demo stacks of the Chemistry mock (an expected paper
// with a name box), the Physics quiz and Hillview's Algebra quiz, and the
// Biology group project (cover pages listing the group), and one unreadable
// scan whose marking fails. It also recognises
// those pages when they come back, by URL or as uploaded images.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "demo-server/fingerprint.h"

namespace gw::demo {

// Where the pupil writes their name on a paper's first page, as fractions.
struct Region {
  double x = 0, y = 0, width = 0, height = 0;
};

struct PaperFamily {
  std::string key;     // "physics", "chemistry", "quiz", "algebra", "biology"
  std::string school;  // printed above the title
  std::string title;   // printed at the top of every page
  int pages = 0;       // pages of a regular paper
  Region name_box;
  std::vector<std::string> questions;  // printed on pages 2 onwards
};

struct PaperSpec {
  std::string name;  // the URL name, e.g. "aline-uwase"
  std::string family;
  int pages = 0;
  std::string student;               // name printed in the name box; empty when left blank
  std::vector<std::string> members;  // the group listed on a cover page
  bool unreadable = false;           // marking of this paper fails
};

// A page recognised as the first page of a paper.
struct Recognised {
  const PaperSpec* paper = nullptr;
  int page = 0;
  float confidence = 0;
};

class Papers {
 public:
  Papers();
  ~Papers();
  Papers(const Papers&) = delete;
  Papers& operator=(const Papers&) = delete;

  [[nodiscard]] const std::vector<PaperSpec>& paper_list() const { return m_specs; }
  [[nodiscard]] const PaperSpec* find(const std::string& name) const;
  [[nodiscard]] const PaperFamily* family(const std::string& key) const;

  // JPEG bytes of a page (1-based), drawn on first use.
  [[nodiscard]] std::optional<std::string> page_jpeg(const std::string& name, int page);
  // Fingerprints ("v1:") of the printed pages of a family, without answers.
  [[nodiscard]] std::vector<std::string> template_fingerprints(const std::string& family);

  // Recognition of an uploaded page; `focus` is the client's crop of the name box.
  [[nodiscard]] std::optional<Recognised> recognise(const Grey& page, const Grey* focus);
  // Recognition of a sample page URL (".../demo/gradewise-papers/<p>/page_<kk>.jpg").
  [[nodiscard]] std::optional<Recognised> recognise_url(const std::string& url) const;

  void warm_up_in_background();
  void stop();

 private:
  struct Drawn;
  const Drawn& drawn(const PaperSpec& entry, int page);

  std::vector<PaperFamily> m_families;
  std::vector<PaperSpec> m_specs;
  std::mutex m_mutex;
  std::map<std::string, std::unique_ptr<Drawn>> m_drawn;
  std::thread m_warm;
  std::atomic<bool> m_stopping{false};
};

// Raised whenever the drawing of the pages or the way fingerprints are made
// changes, so that stored fingerprints of the drawn expected paper are made
// again.
inline constexpr int kDrawingVersion = 4;

// The pupils (first and last name) of S6 PCB C, the demo's full-size class of
// thirty: each has a drawn Physics Quiz paper, so a whole class's stack can
// be scanned.
[[nodiscard]] const std::vector<std::pair<std::string, std::string>>& full_class_pupils();

// Path of a sample page, relative to the server's origin.
[[nodiscard]] std::string sample_page_path(const std::string& paper, int page);

}  // namespace gw::demo
