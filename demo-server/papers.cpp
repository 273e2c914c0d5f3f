#include "demo-server/papers.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "base/text.h"
#include "demo-server/images.h"

namespace gw::demo {

namespace {

constexpr int kWidth = 1240;  // A4 at 150 dpi
constexpr int kHeight = 1754;
constexpr int kQuestionsPerPage = 3;

struct Surface {
  cairo_surface_t* surface;
  cairo_t* cr;
  Surface() : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight)), cr(cairo_create(surface)) {}
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
};

void text(cairo_t* cr, double x, double y, double size, const std::string& s, bool bold = false, bool hand = false) {
  cairo_select_font_face(cr, hand ? "URW Bookman" : "DejaVu Sans",
                         hand ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, s.c_str());
}

void ink(cairo_t* cr, double r, double g, double b) { cairo_set_source_rgb(cr, r, g, b); }

// A stable number from text, so every pupil's answers look their own but
// the same on every start.
std::uint32_t stable_hash(const std::string& s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

const std::vector<std::string> kAnswerBank = {
    "Using the formula and the given values, the result is 12.5",
    "Because the rate increases when temperature rises",
    "It is an exothermic reaction, energy is released",
    "v = u + at so v = 0 + 9.8 x 2 = 19.6 m/s",
    "The cell membrane controls what enters the cell",
    "Mitochondria release energy by respiration",
    "Moles = mass / Mr = 4 / 40 = 0.1 mol",
    "The current is shared between the branches",
    "I am not sure",
    "Photosynthesis needs light, water and CO2",
};

void draw_page(cairo_t* cr, const PaperFamily& family, const PaperSpec* entry, int page, int pages) {
  ink(cr, 1, 1, 1);
  cairo_paint(cr);
  ink(cr, 0.1, 0.1, 0.12);
  text(cr, 90, 90, 26, family.school, true);
  text(cr, 90, 130, 30, family.title, true);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, 90, 150);
  cairo_line_to(cr, kWidth - 90, 150);
  cairo_stroke(cr);
  text(cr, kWidth / 2.0 - 60, kHeight - 60, 20, "Page " + std::to_string(page) + " of " + std::to_string(pages));

  if (page == 1) {
    const Region& box = family.name_box;
    cairo_set_line_width(cr, 3);
    cairo_rectangle(cr, box.x * kWidth, box.y * kHeight, box.width * kWidth, box.height * kHeight);
    cairo_stroke(cr);
    bool group = family.key == "biology";
    text(cr, box.x * kWidth + 14, box.y * kHeight + 34, 22, group ? "Group members:" : "Name:", true);
    if (entry && !entry->student.empty()) {
      ink(cr, 0.05, 0.1, 0.45);
      text(cr, box.x * kWidth + 110, box.y * kHeight + box.height * kHeight * 0.7, 48, entry->student, false, true);
      ink(cr, 0.1, 0.1, 0.12);
    }
    if (entry && !entry->members.empty()) {
      ink(cr, 0.05, 0.1, 0.45);
      double y = box.y * kHeight + 80;
      for (const auto& member : entry->members) {
        text(cr, box.x * kWidth + 60, y, 38, member, false, true);
        y += 48;
      }
      ink(cr, 0.1, 0.1, 0.12);
    }
    double y = (box.y + box.height) * kHeight + 90;
    // A shaded instructions panel and the examiner's table make a cover page
    // look unlike every answer page, as real exam covers do.
    cairo_set_source_rgb(cr, 0.86, 0.88, 0.92);
    cairo_rectangle(cr, 80, y - 50, kWidth - 160, 330);
    cairo_fill(cr);
    ink(cr, 0.1, 0.1, 0.12);
    double table_top = kHeight * 0.62;
    text(cr, 90, table_top - 20, 24, "For examiner's use only", true);
    cairo_set_line_width(cr, 4);
    for (int row = 0; row <= 4; ++row) {
      cairo_move_to(cr, 90, table_top + row * 90);
      cairo_line_to(cr, kWidth - 90, table_top + row * 90);
    }
    for (int col = 0; col <= 4; ++col) {
      cairo_move_to(cr, 90 + col * (kWidth - 180) / 4.0, table_top);
      cairo_line_to(cr, 90 + col * (kWidth - 180) / 4.0, table_top + 360);
    }
    cairo_stroke(cr);
    const char* heads[] = {"Section", "Marks", "Out of", "Initials"};
    for (int col = 0; col < 4; ++col) text(cr, 110 + col * (kWidth - 180) / 4.0, table_top + 58, 24, heads[col], true);
    text(cr, 90, y, 26, "Instructions", true);
    const char* lines[] = {"Answer all questions in the spaces provided.", "Show your working where it is asked for.",
                           "Write clearly in blue or black ink.", "Calculators may be used."};
    for (const char* line : lines) {
      y += 44;
      text(cr, 110, y, 22, std::string("- ") + line);
    }
    y += 70;
    text(cr, 90, y, 24, "Time allowed: 2 hours", true);
  } else {
    double y = 230;
    for (int i = 0; i < kQuestionsPerPage; ++i) {
      std::size_t index = static_cast<std::size_t>((page - 2) * kQuestionsPerPage + i);
      const std::string& question = family.questions[index % family.questions.size()];
      text(cr, 90, y, 24, "Q" + std::to_string(index + 1) + ".  " + question, true);
      cairo_set_line_width(cr, 1);
      ink(cr, 0.6, 0.6, 0.65);
      for (int line = 1; line <= 6; ++line) {
        cairo_move_to(cr, 110, y + 40 + line * 58);
        cairo_line_to(cr, kWidth - 110, y + 40 + line * 58);
      }
      cairo_stroke(cr);
      ink(cr, 0.1, 0.1, 0.12);
      if (entry && !entry->student.empty() && !entry->unreadable) {
        std::uint32_t h = stable_hash(entry->name + "#" + std::to_string(index));
        ink(cr, 0.05, 0.1, 0.45);
        text(cr, 130, y + 88, 34, kAnswerBank[h % kAnswerBank.size()], false, true);
        if (h % 3 == 0) text(cr, 130, y + 146, 34, kAnswerBank[(h / 7) % kAnswerBank.size()], false, true);
        ink(cr, 0.1, 0.1, 0.12);
      }
      y += 480;
    }
  }
  if (entry && entry->unreadable) {
    // A badly fed sheet: dark smears across the whole page.
    std::uint32_t h = stable_hash(entry->name + std::to_string(page));
    for (int i = 0; i < 40; ++i) {
      h = h * 1664525u + 1013904223u;
      cairo_set_source_rgba(cr, 0.3, 0.3, 0.3, 0.35);
      cairo_rectangle(cr, h % kWidth, (h >> 8) % kHeight, 200 + h % 400, 30 + (h >> 4) % 120);
      cairo_fill(cr);
    }
  }
}

Region widened(const Region& r) {
  double x0 = std::max(0.0, r.x - 0.03), y0 = std::max(0.0, r.y - 0.04);
  double x1 = std::min(1.0, r.x + r.width + 0.03), y1 = std::min(1.0, r.y + r.height + 0.04);
  return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<float> name_signature(const Grey& crop_image) { return grid_signature(crop_image, 48, 12); }

PaperSpec pupil(const std::string& prefix, const std::string& family, int pages, const std::string& first,
                const std::string& last) {
  const std::string slug = gw::text::ascii_lower(first + "-" + last);
  return {prefix + slug, family, pages, first + " " + last, {}, false};
}

}  // namespace

struct Papers::Drawn {
  std::string jpeg;
  std::vector<float> fingerprint;
  std::vector<float> name;  // first pages only
};

const std::vector<std::pair<std::string, std::string>>& full_class_pupils() {
  static const std::vector<std::pair<std::string, std::string>> pupils = {
      {"Alice", "Mukeshimana"},      {"Benjamin", "Habineza"},    {"Chantal", "Uwineza"},
      {"David", "Niyomugabo"},       {"Emmanuel", "Twagirayezu"}, {"Florence", "Nyiraneza"},
      {"Gilbert", "Rwigema"},        {"Hope", "Umuhoza"},         {"Innocent", "Bizimungu"},
      {"Josiane", "Mukandayisenga"}, {"Kelia", "Uwamariya"},      {"Lionel", "Ntwari"},
      {"Marie", "Uwitonze"},         {"Nestor", "Karangwa"},      {"Odette", "Mukamurenzi"},
      {"Pacifique", "Nshuti"},       {"Queen", "Umutesi"},        {"Robert", "Kayitare"},
      {"Solange", "Nyiransabimana"}, {"Theogene", "Munyaneza"},   {"Ulrich", "Tuyishime"},
      {"Valentine", "Ingeri"},       {"Wilson", "Murenzi"},       {"Xavier", "Habiyaremye"},
      {"Yvonne", "Mukarugwiza"},     {"Zacharie", "Ndahiro"},     {"Beatrice", "Nyirabeza"},
      {"Clement", "Mbonigaba"},      {"Doreen", "Kirezi"},        {"Eugene", "Sebahire"},
  };
  return pupils;
}

std::string sample_page_path(const std::string& paper, int page) {
  char kk[8];
  std::snprintf(kk, sizeof kk, "%02d", page);
  return "/demo/gradewise-papers/" + paper + "/page_" + kk + ".jpg";
}

Papers::Papers() {
  m_families = {
      {"physics",
       "Lakeside Demo School",
       "Senior 6 PCB - Physics Paper 1",
       10,
       {0.08, 0.12, 0.62, 0.07},
       {"State Newton's second law of motion.",
        "A car accelerates from rest at 2 m/s2 for 5 s. Find its speed.",
        "Define the term 'work done'.",
        "Explain why a satellite stays in orbit.",
        "Calculate the current through a 6 ohm resistor on 12 V.",
        "Describe an experiment to measure g.",
        "What is meant by specific heat capacity?",
        "Sketch the V-I graph of a filament lamp.",
        "State the law of conservation of energy.",
        "Explain total internal reflection.",
        "Give two uses of ultrasound.",
        "Define half-life.",
        "What is a transformer used for?",
        "Find the momentum of a 2 kg mass at 3 m/s.",
        "Explain the photoelectric effect.",
        "State Ohm's law.",
        "Describe how a fuse protects a circuit.",
        "What is the unit of power?",
        "Explain refraction of light.",
        "Calculate the kinetic energy of a 1 kg mass at 4 m/s.",
        "Define frequency.",
        "State Hooke's law.",
        "What is an isotope?",
        "Explain why the sky is blue.",
        "Describe a step-down transformer.",
        "Give the equation for pressure.",
        "What is a vector?"}},
      {"chemistry",
       "Lakeside Demo School",
       "Senior 6 PCB - Chemistry Mock Exam",
       6,
       {0.08, 0.12, 0.62, 0.07},
       {"Balance: H2 + O2 -> H2O.", "How many moles are in 4 g of NaOH?", "Define an exothermic reaction.",
        "Name the products of burning methane.", "Explain how temperature affects rate.",
        "What is the pH of a neutral solution?", "Describe a test for carbon dioxide.", "State Avogadro's constant.",
        "Why are noble gases unreactive?", "Define oxidation.", "Draw the structure of ethene.", "What is an alkali?",
        "Explain electrolysis of brine.", "Give one use of chlorine.", "Name the catalyst in the Haber process."}},
      // A short paper whose name box sits lower than the exams', so its cover
      // page is told apart from theirs at a glance; no two of its answer
      // pages print the same questions, so each has a place in the paper.
      {"quiz",
       "Lakeside Demo School",
       "Senior 6 PCB - Physics Quiz",
       4,
       {0.08, 0.17, 0.62, 0.07},
       {"State the unit of force.", "Define acceleration.", "What is the speed of light in a vacuum?",
        "Name the instrument used to measure current.", "Give one example of a renewable energy source.",
        "Define density.", "What is the unit of electric charge?", "State one property of a magnet.",
        "Explain why metals conduct heat well."}},
      // Hillview's quiz, the stack its teacher scans to a folder: another
      // school's cover with the name box lower still than the Physics quiz's.
      {"algebra",
       "Hillview Academy",
       "Grade 10 - Algebra Quiz",
       3,
       {0.08, 0.22, 0.62, 0.07},
       {"Solve 3x + 5 = 20.", "Expand (x + 2)(x - 3).", "Factorise x^2 - 9.", "Find the gradient of y = 4x - 1.",
        "Solve x^2 = 49.", "Simplify 2(a + 3) - a."}},
      {"biology",
       "Lakeside Demo School",
       "Senior 5 PCB - Biology Field Project",
       6,
       {0.08, 0.12, 0.84, 0.16},
       {"Describe the habitat you studied.", "List five organisms you found.", "Draw a food chain from your site.",
        "Explain how you sampled the plants.", "What abiotic factors did you measure?",
        "Suggest one way to improve your method.", "State a conclusion from your results.",
        "Explain one adaptation you observed.", "How could humans affect this habitat?",
        "What was the most common species?", "Describe a quadrat.", "Define biodiversity.",
        "Explain the role of decomposers.", "Suggest a hypothesis for a follow-up study.",
        "Give one safety rule for field work."}},
  };
  m_specs = {
      pupil("", "physics", 10, "Aline", "Uwase"),
      pupil("", "physics", 10, "Eric", "Habimana"),
      pupil("", "physics", 10, "Divine", "Ingabire"),
      pupil("", "physics", 10, "Jean", "Mugisha"),
      pupil("", "physics", 11, "Nadia", "Keza"),
      {"blurred-scan", "physics", 2, "", {}, true},
      pupil("chemistry-mock-", "chemistry", 6, "Aline", "Uwase"),
      pupil("chemistry-mock-", "chemistry", 6, "Eric", "Habimana"),
      pupil("chemistry-mock-", "chemistry", 6, "Divine", "Ingabire"),
      pupil("chemistry-mock-", "chemistry", 6, "Jean", "Mugisha"),
      pupil("chemistry-mock-", "chemistry", 6, "Nadia", "Keza"),
      pupil("chemistry-mock-", "chemistry", 6, "Patrick", "Niyonzima"),
      {"chemistry-mock-unnamed", "chemistry", 6, "", {}, false},
      pupil("physics-quiz-", "quiz", 4, "Aline", "Uwase"),
      pupil("physics-quiz-", "quiz", 4, "Eric", "Habimana"),
      pupil("physics-quiz-", "quiz", 4, "Divine", "Ingabire"),
      pupil("physics-quiz-", "quiz", 4, "Jean", "Mugisha"),
      pupil("physics-quiz-", "quiz", 4, "Nadia", "Keza"),
      pupil("physics-quiz-", "quiz", 4, "Patrick", "Niyonzima"),
      pupil("physics-quiz-", "quiz", 4, "Claudine", "Mukamana"),
      pupil("physics-quiz-", "quiz", 4, "Olivier", "Nshimiyimana"),
      pupil("physics-quiz-", "quiz", 4, "Grace", "Umutoni"),
      pupil("physics-quiz-", "quiz", 4, "Samuel", "Bizimana"),
      pupil("physics-quiz-", "quiz", 4, "Diane", "Iradukunda"),
      pupil("physics-quiz-", "quiz", 4, "Kevin", "Manzi"),
      {"physics-quiz-unnamed", "quiz", 4, "", {}, false},
      pupil("algebra-quiz-", "algebra", 3, "Tom", "Okello"),
      pupil("algebra-quiz-", "algebra", 3, "Ruth", "Achieng"),
      pupil("algebra-quiz-", "algebra", 3, "Sam", "Otieno"),
      {"biology-field-project-group-1",
       "biology",
       6,
       "",
       {"Bella Irakoze", "Cedric Hakizimana", "Denise Uwera"},
       false},
      {"biology-field-project-group-2", "biology", 6, "", {"Felix Rukundo", "Gloria Ishimwe", "Henri Mugabo"}, false},
      {"biology-field-project-group-3",
       "biology",
       6,
       "",
       {"Irene Kamikazi", "Joel Nkurunziza", "Linda Uwamahoro"},
       false},
  };
  // After the others: a family's first paper is the one recognition compares page layouts with.
  for (const auto& [first, last] : full_class_pupils())
    m_specs.push_back(pupil("physics-quiz-", "quiz", 4, first, last));
  // The sample papers are named by their pupil's name words, sorted.
  for (auto& entry : m_specs) {
    if (entry.family != "physics" || entry.student.empty()) continue;
    const std::string first = gw::text::ascii_lower(entry.student.substr(0, entry.student.find(' ')));
    const std::string last = gw::text::ascii_lower(entry.student.substr(entry.student.find(' ') + 1));
    entry.name = first < last ? first + "-" + last : last + "-" + first;
  }
}

Papers::~Papers() { stop(); }

const PaperSpec* Papers::find(const std::string& name) const {
  for (const auto& entry : m_specs) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

const PaperFamily* Papers::family(const std::string& key) const {
  for (const auto& f : m_families) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

const Papers::Drawn& Papers::drawn(const PaperSpec& entry, int page) {
  std::string key = entry.name + "#" + std::to_string(page);
  {
    std::lock_guard lock(m_mutex);
    auto it = m_drawn.find(key);
    if (it != m_drawn.end()) return *it->second;
  }
  const PaperFamily& fam = *family(entry.family);
  Surface s;
  draw_page(s.cr, fam, entry.name.empty() ? nullptr : &entry, page, entry.pages);
  cairo_surface_flush(s.surface);
  const unsigned char* data = cairo_image_surface_get_data(s.surface);
  int stride = cairo_image_surface_get_stride(s.surface);
  auto drawn = std::make_unique<Drawn>();
  drawn->jpeg = encode_jpeg(data, kWidth, kHeight, stride, 85);
  Grey grey{kWidth, kHeight, std::vector<float>(static_cast<std::size_t>(kWidth) * kHeight)};
  for (int y = 0; y < kHeight; ++y) {
    const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < kWidth; ++x) {
      const unsigned char* px = row + 4 * x;  // B, G, R, unused
      grey.pixels[static_cast<std::size_t>(y) * kWidth + x] =
          static_cast<float>(0.299 * px[2] + 0.587 * px[1] + 0.114 * px[0]);
    }
  }
  drawn->fingerprint = fingerprint(grey);
  if (page == 1) {
    Region w = widened(fam.name_box);
    drawn->name = name_signature(crop(grey, w.x, w.y, w.width, w.height));
  }
  std::lock_guard lock(m_mutex);
  auto [it, inserted] = m_drawn.emplace(key, std::move(drawn));
  return *it->second;
}

std::optional<std::string> Papers::page_jpeg(const std::string& name, int page) {
  const PaperSpec* entry = find(name);
  if (!entry || page < 1 || page > entry->pages) return std::nullopt;
  return drawn(*entry, page).jpeg;
}

std::vector<std::string> Papers::template_fingerprints(const std::string& key) {
  const PaperFamily* fam = family(key);
  std::vector<std::string> out;
  if (!fam) return out;
  for (int page = 1; page <= fam->pages; ++page) {
    Surface s;
    draw_page(s.cr, *fam, nullptr, page, fam->pages);
    cairo_surface_flush(s.surface);
    const unsigned char* data = cairo_image_surface_get_data(s.surface);
    int stride = cairo_image_surface_get_stride(s.surface);
    Grey grey{kWidth, kHeight, std::vector<float>(static_cast<std::size_t>(kWidth) * kHeight)};
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const unsigned char* px = data + static_cast<std::ptrdiff_t>(y) * stride + 4 * x;
        grey.pixels[static_cast<std::size_t>(y) * kWidth + x] =
            static_cast<float>(0.299 * px[2] + 0.587 * px[1] + 0.114 * px[0]);
      }
    }
    out.push_back(encode_v1(fingerprint(grey)));
  }
  return out;
}

std::optional<Recognised> Papers::recognise(const Grey& page, const Grey* focus) {
  std::vector<float> print = fingerprint(page);
  // Which family, and is it a first page? Compare with every drawn page of
  // one paper per family.
  const PaperFamily* best_family = nullptr;
  float best_first = -1;
  for (const auto& fam : m_families) {
    const PaperSpec* sample = nullptr;
    for (const auto& entry : m_specs) {
      if (entry.family == fam.key && !entry.unreadable) {
        sample = &entry;
        break;
      }
    }
    if (!sample) continue;
    float first = similarity(print, drawn(*sample, 1).fingerprint);
    float other = -1;
    for (int p = 2; p <= sample->pages; ++p) other = std::max(other, similarity(print, drawn(*sample, p).fingerprint));
    if (first >= 0.8f && first > other && first > best_first) {
      best_first = first;
      best_family = &fam;
    }
  }
  if (!best_family) return std::nullopt;
  Grey name_crop;
  if (focus && focus->width >= 8 && focus->height >= 8) {
    name_crop = *focus;
  } else {
    Region w = widened(best_family->name_box);
    name_crop = crop(page, w.x, w.y, w.width, w.height);
  }
  std::vector<float> name = name_signature(name_crop);
  const PaperSpec* best = nullptr;
  float top = -1, second = -1;
  for (const auto& entry : m_specs) {
    if (entry.family != best_family->key || entry.unreadable) continue;
    float s = similarity(name, drawn(entry, 1).name);
    if (s > top) {
      second = top;
      top = s;
      best = &entry;
    } else if (s > second) {
      second = s;
    }
  }
  if (!best || top < 0.85f || top - second < 0.01f) return Recognised{nullptr, 1, 0};
  return Recognised{best, 1, std::min(0.99f, 0.7f + (top - second) * 3)};
}

std::optional<Recognised> Papers::recognise_url(const std::string& url) const {
  // ".../demo/gradewise-papers/<name>/page_<kk>.jpg" at the end of the address.
  static constexpr std::string_view kPrefix = "/demo/gradewise-papers/";
  static constexpr std::string_view kPage = "/page_";
  static constexpr std::string_view kSuffix = ".jpg";
  auto start = url.rfind(kPrefix);
  if (start == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(url).substr(start + kPrefix.size());
  auto slash = rest.find(kPage);
  if (slash == std::string_view::npos || slash == 0 || slash > 80) return std::nullopt;
  std::string name(rest.substr(0, slash));
  std::string_view tail = rest.substr(slash + kPage.size());
  if (tail.size() != 2 + kSuffix.size() || tail.substr(2) != kSuffix ||
      !std::isdigit(static_cast<unsigned char>(tail[0])) || !std::isdigit(static_cast<unsigned char>(tail[1]))) {
    return std::nullopt;
  }
  const PaperSpec* entry = find(name);
  int page = (tail[0] - '0') * 10 + (tail[1] - '0');
  if (!entry || page < 1 || page > entry->pages) return std::nullopt;
  return Recognised{entry, page, 0.96f};
}

void Papers::warm_up_in_background() {
  if (m_warm.joinable()) return;
  m_warm = std::thread([this] {
    // First pages and one whole paper per family are what recognition
    // compares with; other pages are drawn when first asked for.
    std::set<std::string> families;
    for (const auto& entry : m_specs) {
      bool whole = !entry.unreadable && families.insert(entry.family).second;
      for (int page = 1; page <= (whole ? entry.pages : 1); ++page) {
        if (m_stopping) return;
        (void)drawn(entry, page);
      }
    }
  });
}

void Papers::stop() {
  m_stopping = true;
  if (m_warm.joinable()) m_warm.join();
}

}  // namespace gw::demo
