#include "host/setup.h"

#include "shell/shell.h"
#include "shell/window.h"

namespace gw::host {

Result<void> setup_hook(shell::Shell& shell) {
  if (auto* window = shell.main_window()) window->remove_frame();
  return {};
}

}  // namespace gw::host
