// The view's own print dialog, which the page opens with print(): WebKit lays
// the page out on the sheet of its print operation and ignores the page's
// @page rule, so without help the dialog keeps GTK's default sheet and
// margins and shrinks the page to fit them, moving every mark printed on a
// pupil's paper. The shell tells the operation the page box the page asks for.
#pragma once

#include <array>
#include <string>

namespace gw::print {

// The page box of a page's @page rule as the page's style gives it: the
// `size` value and the four margins (top, right, bottom, left) as CSS text.
struct PageBoxRule {
  std::string size;
  std::array<std::string, 4> margins;
};

// Sets up the WebKitPrintOperation `print_operation` of the WebKitWebView
// `web_view` for a page that asks for `rule`, as the host's own prints are set
// up (page_box_settings). On the main loop only.
void set_up_view_print(void* print_operation, void* web_view, const PageBoxRule& rule);

}  // namespace gw::print
