#include "base/curl_easy.h"

#include <curl/curl.h>

#include <mutex>

namespace gw {

static_assert(CURL_ERROR_SIZE <= 256);

struct CurlEasyCallbacks {
  static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<CurlEasy*>(user)->tick() ? 1 : 0;
  }
};

CurlEasy::CurlEasy(CurlEasyOptions options) : m_options(std::move(options)) {
  // curl_global_init is not thread-safe, and both clients start transfers on
  // worker threads.
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* handle = curl_easy_init();
  if (handle == nullptr) return;
  m_handle = handle;
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, m_error);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, CurlEasyCallbacks::on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
}

CurlEasy::~CurlEasy() {
  if (m_handle != nullptr) curl_easy_cleanup(static_cast<CURL*>(m_handle));
}

bool CurlEasy::tick() {
  if (m_options.should_stop && m_options.should_stop()) return true;
  if (std::chrono::steady_clock::now() - m_last_data > m_options.stall_limit) {
    m_stalled = true;
    if (m_options.on_stall) m_options.on_stall();
    return true;
  }
  return false;
}

}  // namespace gw
