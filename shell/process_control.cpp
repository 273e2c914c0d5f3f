#include "shell/process_control.h"

#include <glib.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"

namespace gw::shell {

namespace {

// This process's arguments after the program name.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace

Result<void> ProcessControl::restart() {
  // Without a named program, this file is resolved before the spawn so the
  // new instance is this same program even if the file is replaced meanwhile.
  std::string program = m_options.program.string();
  if (program.empty()) {
    gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
    if (!exe) return fail("Gradewise could not find its own program file to restart.");
    program = exe;
    g_free(exe);
  }
  std::vector<std::string> args = own_arguments();
  std::vector<gchar*> argv = {program.data()};
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (m_options.hand_over) m_options.hand_over();
  GError* error = nullptr;
  const gboolean started =
      g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error);
  if (!started) {
    gw::log::warn(std::string("restart failed: ") + (error ? error->message : "unknown error"));
    g_clear_error(&error);
    if (m_options.take_back) m_options.take_back();
    return fail("Gradewise could not start again.");
  }
  m_options.quit();
  return {};
}

void ProcessControl::exit() { m_options.quit(); }

}  // namespace gw::shell
