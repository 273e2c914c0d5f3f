// Hands work from any thread to the GLib main loop, the only place where GTK
// and WebKit may be touched.
#pragma once

#include "base/task.h"

namespace gw::shell {

void post_to_main(Task<void()> work);

// True on the thread that runs the default main context.
[[nodiscard]] bool on_main_thread();

}  // namespace gw::shell
