#include "shell/process_control.h"

#include <glib.h>

#include <string>

#include "base/log.h"

namespace gw::shell {

Result<void> ProcessControl::restart() {
  // Resolved before the spawn so the new instance is this same program even if
  // the file is replaced meanwhile by an update.
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return fail("Gradewise could not find its own program file to restart.");
  gchar* argv[] = {exe, nullptr};
  if (m_options.hand_over) m_options.hand_over();
  GError* error = nullptr;
  const gboolean started = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error);
  g_free(exe);
  if (!started) {
    gw::log::warn(std::string("restart failed: ") + (error ? error->message : "unknown error"));
    g_clear_error(&error);
    return fail("Gradewise could not start again.");
  }
  m_options.quit();
  return {};
}

void ProcessControl::exit() { m_options.quit(); }

}  // namespace gw::shell
