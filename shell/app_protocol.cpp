#include "shell/app_protocol.h"

#include <libsoup/soup.h>

#include <memory>

#include "shell/gobject_ptr.h"
#include "shell/main_loop.h"

namespace gw::shell {
namespace {

struct Answer {
  int status = 404;
  std::string content_type = "text/plain";
  std::string body = "Not found";
  std::string csp;  // empty for everything but HTML documents
};

void finish(WebKitURISchemeRequest* request, Answer answer) {
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                        answer.status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (!answer.csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", answer.csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void AppProtocol::register_on(WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  webkit_web_context_register_uri_scheme(
      context, kAppScheme,
      [](WebKitURISchemeRequest* request, gpointer self) { static_cast<AppProtocol*>(self)->handle(request); }, this,
      nullptr);
}

void AppProtocol::handle(WebKitURISchemeRequest* request) {
  // Only the app host is served; the page has no business with other hosts
  // of the scheme.
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  const bool ours = parsed && g_strcmp0(g_uri_get_host(parsed), kAppHost) == 0;
  std::string path = parsed ? g_uri_get_path(parsed) : "";
  if (parsed) g_uri_unref(parsed);
  if (!ours) {
    finish(request, Answer{});
    return;
  }

  // The request is let go on the main loop, after the answer, together with
  // the task that finished it.
  m_options.pool->submit([this, request = GObjectPtr<WebKitURISchemeRequest>::ref(request),
                          path = std::move(path)]() mutable {
    Answer answer;
    auto asset =
        lookup_asset(normalize_request_path(path), [this](std::string_view key) { return m_options.assets->get(key); });
    if (asset) {
      answer.status = 200;
      answer.content_type = std::string(content_type(asset->key, asset->content));
      if (is_html(asset->key)) {
        answer.csp =
            content_security_policy(m_options.csp, m_options.assets->script_hashes(asset->key), m_options.nonces);
      }
      answer.body = std::move(asset->content);
    }
    post_to_main([request = std::move(request), answer = std::move(answer)]() mutable {
      finish(request.get(), std::move(answer));
    });
  });
}

}  // namespace gw::shell
