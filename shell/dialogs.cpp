#include "shell/dialogs.h"

#include <filesystem>
#include <memory>

#include "shell/main_loop.h"

namespace gw::shell {

struct Dialogs::Pending {
  bool done = false;
  std::optional<std::string> path;
};

namespace {

bool is_folder(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace

std::string Dialogs::save_folder() const {
  if (is_folder(m_last_save_folder)) return m_last_save_folder;
  // Without a folder of its own the dialog would open in the program's
  // working folder, which is no place the user chose.
  if (const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); documents && is_folder(documents)) {
    return documents;
  }
  const std::string home = g_get_home_dir();
  if (is_folder(home + "/Documents")) return home + "/Documents";
  return home;
}

std::optional<std::string> Dialogs::pick_folder(const host::FolderDialog& dialog) {
  return run(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, dialog.title, nullptr);
}

std::optional<std::string> Dialogs::save_file(const host::SaveDialog& dialog) {
  return run(GTK_FILE_CHOOSER_ACTION_SAVE, dialog.title, &dialog);
}

void Dialogs::shut_down() {
  std::lock_guard lock(m_mutex);
  m_shut_down = true;
  m_changed.notify_all();
}

std::optional<std::string> Dialogs::run(GtkFileChooserAction action, const std::string& title,
                                        const host::SaveDialog* save) {
  // On the main loop the dialog could never be answered while we wait.
  if (on_main_thread()) return std::nullopt;
  auto pending = std::make_shared<Pending>();
  {
    std::lock_guard lock(m_mutex);
    if (m_shut_down) return std::nullopt;
  }
  const std::optional<host::SaveDialog> save_copy = save ? std::optional(*save) : std::nullopt;
  post_to_main([this, pending, action, title, save_copy] {
    auto finish = [this, pending, saving = save_copy.has_value()](std::optional<std::string> path) {
      if (saving && path) m_last_save_folder = std::filesystem::path(*path).parent_path().string();
      std::lock_guard lock(m_mutex);
      pending->done = true;
      pending->path = std::move(path);
      m_changed.notify_all();
    };
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        title.c_str(), m_parent, action, action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Select", "_Cancel");
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    if (save_copy) {
      gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
      gtk_file_chooser_set_current_folder(files, save_folder().c_str());
      if (!save_copy->suggested_name.empty())
        gtk_file_chooser_set_current_name(files, save_copy->suggested_name.c_str());
      if (!save_copy->filter_pattern.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, save_copy->filter_name.c_str());
        gtk_file_filter_add_pattern(filter, save_copy->filter_pattern.c_str());
        gtk_file_chooser_add_filter(files, filter);  // takes the floating reference
      }
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    using Finish = decltype(finish);
    g_signal_connect_data(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
          std::optional<std::string> path;
          if (response == GTK_RESPONSE_ACCEPT) {
            if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
              path = name;
              g_free(name);
            }
          }
          (*static_cast<Finish*>(data))(std::move(path));
          g_object_unref(dialog);
        }),
        new Finish(std::move(finish)), [](gpointer data, GClosure*) { delete static_cast<Finish*>(data); },
        G_CONNECT_DEFAULT);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  });
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [&] { return pending->done || m_shut_down; });
  return pending->done ? pending->path : std::nullopt;
}

}  // namespace gw::shell
