// The program's set-up hook: runs once the main window exists and the asset
// source is set up. It switches the main window's system frame off, because
// the web client draws its own header, drag region and window buttons.
#pragma once

#include "base/result.h"

namespace gw::shell {
class Shell;
}

namespace gw::host {

// Never fails: a missing window is no error, and the frame is best effort.
Result<void> setup_hook(shell::Shell& shell);

}  // namespace gw::host
