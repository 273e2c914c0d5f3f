// The command bridge on the host side: receives the injected script's calls
// through a WebKit script message handler with replies, checks that they carry
// this process's token, and routes them to the dispatcher, to the window
// operations the page's header needs, to process control, or to the HTTP
// client for the job service, and takes the page box of the page's own
// print() for the view's print dialog. Anything else is refused. Channel messages and
// command answers go back through one ordered queue per page, drained on the
// main loop, so a command's messages always reach the page before its answer.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "command/app.h"
#include "command/dispatcher.h"
#include "print/view_print.h"
#include "shell/http_client.h"
#include "shell/process_control.h"
#include "shell/window.h"

namespace gw::shell {

class PageQueue;

struct BridgeOptions {
  WebKitUserContentManager* content = nullptr;
  host::Dispatcher* dispatcher = nullptr;
  host::App* app = nullptr;
  MainWindow* window = nullptr;
  ProcessControl* process = nullptr;
  HttpClient* http = nullptr;
  std::string token;
  // Receives the page box the page asks for just before its own print();
  // nullopt when it asks for none.
  std::function<void(std::optional<print::PageBoxRule>)> page_box;
};

class Bridge {
 public:
  explicit Bridge(BridgeOptions options);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;
  ~Bridge();

  // A new document was committed: channels of the previous one go quiet, its
  // HTTP requests end and its running commands are told they are abandoned.
  void page_changed();

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  void handle(JSCValue* message, WebKitScriptMessageReply* reply);
  [[nodiscard]] nlohmann::ordered_json print_op(const nlohmann::ordered_json& op, const nlohmann::ordered_json& args);
  void http_op(const std::string& op, const nlohmann::ordered_json& args, JSCContext* context,
               WebKitScriptMessageReply* reply);

  BridgeOptions m_options;
  std::shared_ptr<PageQueue> m_queue;
  // Stopped when the page whose calls it was handed to goes away.
  std::stop_source m_page_calls;
  gulong m_handler = 0;
};

}  // namespace gw::shell
