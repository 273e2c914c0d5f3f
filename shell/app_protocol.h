// The app protocol: the custom URI scheme from which the browser view loads
// the web client. Registered as secure (the page is a secure context:
// IndexedDB, crypto.subtle and local storage work) and CORS-enabled (without
// it WebKit 2.46+ bypasses a scheme handler for top-level navigation).
// Requests are answered from the asset source on the worker pool, because a
// bundle resolver may block until it has settled and files are decompressed
// per request; the answer is handed to WebKit on the main loop.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "base/worker_pool.h"
#include "ota/asset_source.h"
#include "shell/serving.h"

namespace gw::shell {

inline constexpr const char* kAppScheme = "gradewise";
inline constexpr const char* kAppHost = "app";
// The page the main window starts on: the root, which serves "/index.html",
// so the client's router sees its own home route "/".
inline constexpr const char* kStartUri = "gradewise://app/";

struct AppProtocolOptions {
  ota::AssetSource* assets = nullptr;
  WorkerPool* pool = nullptr;
  CspSources csp;
  std::vector<std::string> nonces;  // of the scripts the shell injects
};

class AppProtocol {
 public:
  explicit AppProtocol(AppProtocolOptions options) : m_options(std::move(options)) {}

  // Registers the scheme on the context; the protocol must outlive it.
  void register_on(WebKitWebContext* context);

 private:
  void handle(WebKitURISchemeRequest* request);

  AppProtocolOptions m_options;
};

}  // namespace gw::shell
