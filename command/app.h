// What a command may ask of the running application: the main loop, the main
// window and its browser view, and the native dialogs. The desktop shell
// implements it; `gradewise-call` runs commands without one, and commands that
// need it reject with kNeedsWindow.
#pragma once

#include <optional>
#include <string>

#include "base/task.h"

namespace gw::host {

inline constexpr const char* kNeedsWindow = "This command needs the Gradewise window.";

struct FolderDialog {
  std::string title;
};

struct SaveDialog {
  std::string title;
  std::string filter_name;     // e.g. "PDF"
  std::string filter_pattern;  // e.g. "*.pdf"
  std::string suggested_name;
};

class App {
 public:
  virtual ~App() = default;

  // Runs `work` on the main loop, where GTK and WebKit may be touched. Returns
  // at once; the caller waits for its own results.
  virtual void post_to_main(Task<void()> work) = 0;

  // The GtkWindow* of the main window and the WebKitWebView* inside it, for
  // code in .cpp files that drives them on the main loop.
  virtual void* native_window() = 0;
  virtual void* native_web_view() = 0;

  // Native dialogs. Called from a worker thread; they block until the user
  // answers. nullopt means the user cancelled.
  virtual std::optional<std::string> pick_folder(const FolderDialog& dialog) = 0;
  virtual std::optional<std::string> save_file(const SaveDialog& dialog) = 0;
};

}  // namespace gw::host
