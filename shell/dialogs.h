// The native folder and save dialogs. Commands call them from worker threads;
// the dialog itself runs on the main loop, modal to the main window, and the
// calling thread waits for the user's answer. When the program is ending,
// waiting callers are released as if the user had cancelled.
#pragma once

#include <gtk/gtk.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "command/app.h"

namespace gw::shell {

class Dialogs {
 public:
  explicit Dialogs(GtkWindow* parent) : m_parent(parent) {}

  std::optional<std::string> pick_folder(const host::FolderDialog& dialog);
  std::optional<std::string> save_file(const host::SaveDialog& dialog);

  // No dialog opens from now on; waiting callers get nullopt.
  void shut_down();

  // The window the dialogs belong to; null once it is gone.
  void set_parent(GtkWindow* parent) { m_parent = parent; }

 private:
  struct Pending;
  std::optional<std::string> run(GtkFileChooserAction action, const std::string& title, const host::SaveDialog* save);

  // The folder to open the save dialog in; on the main loop only.
  [[nodiscard]] std::string save_folder() const;

  GtkWindow* m_parent;
  std::string m_last_save_folder;  // on the main loop only
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_shut_down = false;
};

}  // namespace gw::shell
