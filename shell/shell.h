// The application shell: one main window with its browser view, the app
// protocol serving the asset source, the command bridge and the native
// components the page reaches (dialogs, process control, the HTTP client for
// the job service). It is also the running application that commands see
// through host::App.
//
// Start-up runs in this order: the web context and the app protocol, the main
// window (its view starts loading the start page at once), the asset source's
// set-up, then the program's set-up hook. Requests for files may arrive while
// set-up still runs; they are answered on the worker pool.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/worker_pool.h"
#include "command/app.h"
#include "command/command.h"
#include "ota/asset_source.h"
#include "shell/http_scope.h"
#include "shell/serving.h"
#include "shell/single_instance.h"

namespace gw::shell {

class MainWindow;

struct ShellOptions {
  std::string title;
  std::string app_name;
  std::string app_version;
  int width = 1100;
  int height = 720;
  int min_width = 800;
  int min_height = 600;
  bool devtools = false;
  // Where the browser view keeps its storage (IndexedDB, local storage) and
  // cache; empty leaves WebKit's own default.
  std::string data_dir;
  std::string cache_dir;
  // The addresses the page's policy allows; the build profile's when unset.
  std::optional<CspSources> csp;
  // Where the page's HTTP client may go; the build profile's job service
  // when unset.
  std::optional<HttpScope> http_scope;
  // The program a restart starts; this process's own file when empty.
  std::filesystem::path restart_program;
  // This process's claim to be the running copy (null: unguarded). Later
  // starts are answered once the window exists. Declared before `assets` so
  // that it is given up only after the asset source (the bundle store's user)
  // has ended.
  std::unique_ptr<InstanceLock> instance;
  std::unique_ptr<ota::AssetSource> assets;
  std::span<const host::CommandSpec> commands;
  // Runs on the main loop after the window exists and the asset source is set
  // up. Its failure ends start-up.
  std::function<Result<void>(class Shell&)> setup;
};

class Shell final : public host::App {
 public:
  explicit Shell(ShellOptions options);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  ~Shell() override;

  // Creates the window and runs set-up; then run() enters the event loop
  // until the main window closes.
  Result<void> start();
  void run();
  void quit();

  // The window labelled "main", or null once it is gone.
  [[nodiscard]] MainWindow* main_window();

  void post_to_main(Task<void()> work) override;
  void* native_window() override;
  void* native_web_view() override;
  std::optional<std::string> pick_folder(const host::FolderDialog& dialog) override;
  std::optional<std::string> save_file(const host::SaveDialog& dialog) override;

 private:
  struct Parts;
  // Brings the main window forward for a later start of the program.
  void present(const std::string& startup_id);

  ShellOptions m_options;
  WorkerPool m_pool;
  std::unique_ptr<Parts> m_parts;
};

}  // namespace gw::shell
