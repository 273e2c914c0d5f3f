// What NAPS2 prints and leaves behind: its console lines, its TWAIN listing
// and the names of its recovery images. Every reading ends cleanly; a page
// number read from a name reads back from its plain form; a twin found in a
// listing is one of its "PaperStream IP" lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scanner/naps2.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view rest = input;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const auto line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);

    const auto read = gw::scanner::read_naps2_line(line);
    if (read.kind == gw::scanner::Naps2Line::Kind::Message && read.text.empty()) std::abort();
    if (auto number = gw::scanner::recovery_page_number(line)) {
      if (gw::scanner::recovery_page_number(std::to_string(*number) + ".jpg") != number) std::abort();
    }
  }

  if (auto model = gw::scanner::fi_model(input)) {
    if (auto twin = gw::scanner::twin_in_listing(input, *model); twin && !twin->starts_with("PaperStream IP")) {
      std::abort();
    }
  }
  return 0;
}
