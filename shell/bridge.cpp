#include "shell/bridge.h"

#include <deque>
#include <memory>
#include <mutex>
#include <variant>

#include "base/base64.h"
#include "base/log.h"
#include "shell/bridge_message.h"
#include "shell/bridge_ops.h"
#include "shell/bridge_script.h"
#include "shell/gobject_ptr.h"
#include "shell/http_wire.h"
#include "shell/main_loop.h"
#include "shell/navigation.h"
#include "shell/page_json.h"

namespace gw::shell {

using Json = nlohmann::ordered_json;

namespace {

Json resolved(Json value) { return Json{{"ok", true}, {"value", std::move(value)}}; }
Json rejected(std::string message) { return Json{{"ok", false}, {"error", std::move(message)}}; }

// The reply always travels as a JSON string that the page parses, so the
// answer never depends on how WebKit converts values between contexts.
void reply_with(JSCContext* context, WebKitScriptMessageReply* reply, const Json& answer) {
  const std::string text = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
  GObjectPtr<JSCValue> value(jsc_value_new_string(context, text.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};
// A reply that is not a GObject: WebKit sends an empty answer when the last
// reference goes, so one is held until the real answer has been given.
using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

}  // namespace

// Messages and answers of one page in the order their commands produced them.
// Workers push; the main loop drains, one evaluated batch of channel messages
// at a time, answering a call only after everything queued before its answer
// has reached the page.
class PageQueue : public std::enable_shared_from_this<PageQueue> {
 public:
  struct Message {
    std::uint64_t page;
    std::int64_t channel;
    Json message;
  };
  // Travels from the call to the main loop with its own references, which
  // are given back there once the answer is out.
  struct Answer {
    GObjectPtr<JSCContext> context;
    ReplyPtr reply;
    Json answer;
  };

  // The answer still owed for a call the page made through `reply`.
  static Answer owed(JSCContext* context, WebKitScriptMessageReply* reply) {
    return Answer{GObjectPtr<JSCContext>::ref(context), ReplyPtr(webkit_script_message_reply_ref(reply)), nullptr};
  }

  explicit PageQueue(WebKitWebView* view) : m_view(view) {}

  [[nodiscard]] std::uint64_t page() const {
    std::lock_guard lock(m_mutex);
    return m_page;
  }

  void next_page() {
    std::lock_guard lock(m_mutex);
    ++m_page;
  }

  void detach() {
    std::lock_guard lock(m_mutex);
    m_view = nullptr;
  }

  void push(std::variant<Message, Answer> item) {
    bool schedule = false;
    {
      std::lock_guard lock(m_mutex);
      m_items.push_back(std::move(item));
      schedule = !std::exchange(m_scheduled, true);
    }
    if (schedule) post_to_main([self = shared_from_this()] { self->drain(); });
  }

 private:
  void drain() {
    for (;;) {
      std::unique_lock lock(m_mutex);
      if (m_in_flight) return;
      if (m_items.empty()) {
        m_scheduled = false;
        return;
      }
      if (auto* answer = std::get_if<Answer>(&m_items.front())) {
        Answer taken = std::move(*answer);
        m_items.pop_front();
        lock.unlock();
        reply_with(taken.context.get(), taken.reply.get(), taken.answer);
        continue;
      }
      Json batch = Json::array();
      while (!m_items.empty() && std::holds_alternative<Message>(m_items.front())) {
        auto& message = std::get<Message>(m_items.front());
        if (message.page == m_page) {
          batch.push_back(Json{{"channel", message.channel}, {"message", std::move(message.message)}});
        }
        m_items.pop_front();
      }
      if (batch.empty() || !m_view) continue;
      m_in_flight = true;
      WebKitWebView* view = m_view;
      lock.unlock();
      const std::string script = std::string("window.__GRADEWISE__ && window.__GRADEWISE__.") + kDeliverFunction + "(" +
                                 json_for_script(batch) + ");";
      webkit_web_view_evaluate_javascript(
          view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<PageQueue>> self(static_cast<std::shared_ptr<PageQueue>*>(data));
            GError* error = nullptr;
            GObjectPtr<JSCValue> value(
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error));
            if (error) {
              gw::log::warn(std::string("bridge: channel messages not delivered: ") + error->message);
              g_error_free(error);
            }
            {
              std::lock_guard relock((*self)->m_mutex);
              (*self)->m_in_flight = false;
            }
            (*self)->drain();
          },
          new std::shared_ptr<PageQueue>(shared_from_this()));
      return;
    }
  }

  mutable std::mutex m_mutex;
  WebKitWebView* m_view;
  std::deque<std::variant<Message, Answer>> m_items;
  std::uint64_t m_page = 0;
  bool m_scheduled = false;
  bool m_in_flight = false;
};

namespace {

class PageChannel final : public host::Channel {
 public:
  PageChannel(std::shared_ptr<PageQueue> queue, std::uint64_t page, std::int64_t id)
      : m_queue(std::move(queue)), m_page(page), m_id(id) {}
  void send(Json message) override { m_queue->push(PageQueue::Message{m_page, m_id, std::move(message)}); }

 private:
  std::shared_ptr<PageQueue> m_queue;
  std::uint64_t m_page;
  std::int64_t m_id;
};

// An operation that only acts, and answers nothing.
template <class Target, void (Target::*act)()>
Result<Json> acts(Target& target, const Json&) {
  (target.*act)();
  return Json(nullptr);
}

// What the page's own header does with the window.
const BridgeOp<MainWindow> kWindowOps[] = {
    {"startDragging", {}, {}, acts<MainWindow, &MainWindow::start_dragging>},
    {"minimize", {}, {}, acts<MainWindow, &MainWindow::minimize>},
    {"toggleMaximize", {}, {}, acts<MainWindow, &MainWindow::toggle_maximize>},
    {"unmaximize", {}, {}, acts<MainWindow, &MainWindow::unmaximize>},
    {"close", {}, {}, acts<MainWindow, &MainWindow::close>},
    {"center", {}, {}, acts<MainWindow, &MainWindow::center>},
    {"isMaximized",
     {},
     {},
     [](MainWindow& window, const Json&) -> Result<Json> { return Json(window.is_maximized()); }},
    {"setSize",
     {{"width", host::ArgType::Number}, {"height", host::ArgType::Number}},
     "The window size must be two positive numbers.",
     [](MainWindow& window, const Json& args) -> Result<Json> {
       GW_TRY(window.set_size(args["width"].get<double>(), args["height"].get<double>()));
       return Json(nullptr);
     }},
    {"setResizable",
     {{"value", host::ArgType::Boolean}},
     "The window operation setResizable needs true or false.",
     [](MainWindow& window, const Json& args) -> Result<Json> {
       window.set_resizable(args["value"].get<bool>());
       return Json(nullptr);
     }},
    {"setMaximizable",
     {{"value", host::ArgType::Boolean}},
     "The window operation setMaximizable needs true or false.",
     [](MainWindow& window, const Json& args) -> Result<Json> {
       window.set_maximizable(args["value"].get<bool>());
       return Json(nullptr);
     }},
};

// The update button's restart into the new version, and the exit.
const BridgeOp<ProcessControl> kProcessOps[] = {
    {"exit", {}, {}, acts<ProcessControl, &ProcessControl::exit>},
    {"restart",
     {},
     {},
     [](ProcessControl& process, const Json&) -> Result<Json> {
       GW_TRY(process.restart());
       return Json(nullptr);
     }},
};

}  // namespace

Bridge::Bridge(BridgeOptions options)
    : m_options(std::move(options)), m_queue(std::make_shared<PageQueue>(m_options.window->view())) {
  webkit_user_content_manager_register_script_message_handler_with_reply(m_options.content, kBridgeHandler, nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
  m_handler = g_signal_connect(m_options.content, signal.c_str(), G_CALLBACK(on_message), this);
}

Bridge::~Bridge() {
  m_page_calls.request_stop();
  g_signal_handler_disconnect(m_options.content, m_handler);
  webkit_user_content_manager_unregister_script_message_handler(m_options.content, kBridgeHandler);
  m_queue->detach();
}

void Bridge::page_changed() {
  // The previous page's calls can no longer be answered.
  m_page_calls.request_stop();
  m_page_calls = std::stop_source();
  m_queue->next_page();
  if (m_options.http) m_options.http->cancel_all();
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer self) {
  static_cast<Bridge*>(self)->handle(message, reply);
  return TRUE;
}

void Bridge::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
  JSCContext* context = jsc_value_get_context(message);
  // The token lives only in the injected script, which only the client's own
  // top-level documents get; a message sent while another document is shown
  // in the top frame is refused even if it carries the token.
  WebKitWebView* view = m_options.window->view();
  const char* top = view ? webkit_web_view_get_uri(view) : nullptr;
  auto read = top && is_app_uri(top) ? bridge_call(message, m_options.token) : std::nullopt;
  if (!read) {
    reply_with(context, reply, rejected("The Gradewise bridge refused a message it did not recognise."));
    return;
  }
  Json& call = *read;
  const std::string kind = call["kind"];
  if (kind == "window" || kind == "process") {
    const std::string op = call.value("op", Json("")).is_string() ? call.value("op", std::string()) : std::string();
    const Json args = call.contains("args") ? call["args"] : Json::object();
    auto answer = kind == "window" ? run_bridge_op<MainWindow>(kWindowOps, kind, op, args, *m_options.window)
                                   : run_bridge_op<ProcessControl>(kProcessOps, kind, op, args, *m_options.process);
    reply_with(context, reply, answer ? resolved(std::move(*answer)) : rejected(answer.message()));
    return;
  }
  if (kind == "print") {
    reply_with(context, reply, print_op(call.value("op", Json("")), call.contains("args") ? call["args"] : Json()));
    return;
  }
  if (kind == "http" && m_options.http) {
    const std::string op = call.value("op", Json("")).is_string() ? call.value("op", std::string()) : std::string();
    http_op(op, call.contains("args") ? call["args"] : Json::object(), context, reply);
    return;
  }
  if (kind != "invoke" || !call.contains("command") || !call["command"].is_string()) {
    reply_with(context, reply, rejected("The Gradewise bridge refused a message it did not recognise."));
    return;
  }

  const std::string name = call["command"];
  const std::uint64_t page = m_queue->page();
  // A dispatcher that turns the call away has not called the responder; the
  // reference the signal lends us is still good for the rejection.
  auto queue = m_queue;
  const bool handled = m_options.dispatcher->dispatch(host::Call{
      .name = name,
      .args = call.contains("args") ? call["args"] : Json::object(),
      .context = {.app = m_options.app, .abandoned = m_page_calls.get_token()},
      .channels = [queue, page](std::int64_t id) -> std::shared_ptr<host::Channel> {
        return std::make_shared<PageChannel>(queue, page, id);
      },
      .respond =
          [queue, owed = PageQueue::owed(context, reply)](host::CommandResult result) mutable {
            owed.answer = result ? resolved(std::move(*result)) : rejected(result.message());
            queue->push(std::move(owed));
          },
  });
  if (!handled) reply_with(context, reply, rejected("There is no command named " + name + "."));
}

void Bridge::http_op(const std::string& op, const Json& args, JSCContext* context, WebKitScriptMessageReply* reply) {
  HttpClient& http = *m_options.http;
  if (op == "send") {
    auto request = http_request_from_json(args);
    if (!request) return reply_with(context, reply, rejected(request.message()));
    auto id = http.send(std::move(*request));
    return reply_with(context, reply, id ? resolved(*id) : rejected(id.message()));
  }
  if (!args.is_object() || !args.contains("id") || !args["id"].is_number_unsigned()) {
    return reply_with(context, reply, rejected("The HTTP operation " + op + " needs a request id."));
  }
  const auto id = args["id"].get<HttpClient::RequestId>();
  if (op == "cancel" || op == "cancelBody") {
    op == "cancel" ? http.cancel(id) : http.cancel_body(id);
    return reply_with(context, reply, resolved(nullptr));
  }
  if (op != "response" && op != "readBody") {
    return reply_with(context, reply, rejected("The HTTP operation " + op + " is not allowed."));
  }
  std::int64_t channel_id = 0;
  if (op == "readBody") {
    const Json* channel = args.contains("onChunk") ? &args["onChunk"] : nullptr;
    if (!channel || !channel->is_object() || !channel->contains("__gradewiseChannel") ||
        !(*channel)["__gradewiseChannel"].is_number_integer()) {
      return reply_with(context, reply, rejected("Reading an answer's body needs an event channel."));
    }
    channel_id = (*channel)["__gradewiseChannel"].get<std::int64_t>();
  }

  // The answer comes from a transfer on the worker pool, through the page's
  // queue, so a body's chunks reach the page before the read settles.
  auto answer = [queue = m_queue, owed = PageQueue::owed(context, reply)](Json value) mutable {
    owed.answer = std::move(value);
    queue->push(std::move(owed));
  };
  if (op == "response") {
    http.response(id, [answer = std::move(answer)](Result<HttpResponseHead> head) mutable {
      answer(head ? resolved(http_head_to_json(*head)) : rejected(head.message()));
    });
    return;
  }
  auto channel = std::make_shared<PageChannel>(m_queue, m_queue->page(), channel_id);
  http.read_body(
      id, [channel](std::string chunk) { channel->send(base64::encode(chunk)); },
      [answer = std::move(answer)](Result<void> end) mutable {
        answer(end ? resolved(nullptr) : rejected(end.message()));
      });
}

Json Bridge::print_op(const Json& op, const Json& args) {
  if (op != "pageBox") return rejected("The print operation is not allowed.");
  if (!m_options.page_box) return resolved(nullptr);
  // null: the page has no @page rule and prints on the view's default sheet.
  if (args.is_null()) {
    m_options.page_box(std::nullopt);
    return resolved(nullptr);
  }
  const auto text = [](const Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); };
  if (!args.is_object() || !args.contains("margins") || !args["margins"].is_array() || args["margins"].size() != 4) {
    return rejected("The page box needs a size and four margins.");
  }
  print::PageBoxRule rule{.size = text(args.value("size", Json())), .margins = {}};
  for (std::size_t i = 0; i < 4; ++i) rule.margins[i] = text(args["margins"][i]);
  m_options.page_box(std::move(rule));
  return resolved(nullptr);
}

}  // namespace gw::shell
