// Process control for the page: restart (start a new instance of this program,
// then end this one) and exit. Ending means closing the main window, which
// ends the event loop the way the system's close button does.
#pragma once

#include <functional>

#include "base/result.h"

namespace gw::shell {

class ProcessControl {
 public:
  explicit ProcessControl(std::function<void()> quit) : m_quit(std::move(quit)) {}

  Result<void> restart();
  void exit();

 private:
  std::function<void()> m_quit;
};

}  // namespace gw::shell
