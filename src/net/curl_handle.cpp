/*
 * Creates libcurl handles with common settings and grows header-style line lists, calling libcurl
 * through the table that Curl() returns.
 */
#include "net/curl_handle.h"

#include <cstdlib>

namespace tl {

CurlHandle NewCurlHandle() {
  const CurlLibrary* curl = Curl();
  if (!curl) return nullptr;
  CurlHandle handle(curl->easy_init());
  if (!handle) return nullptr;
  curl->easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
  curl->easy_setopt(handle.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  curl->easy_setopt(handle.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl->easy_setopt(handle.get(), CURLOPT_LOW_SPEED_TIME, 60L);
  // A variable set to an empty string counts as unset.
  if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file)
    curl->easy_setopt(handle.get(), CURLOPT_CAINFO, file);
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir && *dir)
    curl->easy_setopt(handle.get(), CURLOPT_CAPATH, dir);
  return handle;
}

bool AppendCurlLine(CurlList& list, const char* line) {
  curl_slist* grown = Curl()->slist_append(list.get(), line);
  // On failure the old list is untouched and still owned by the caller.
  if (!grown) return false;
  (void)list.release();
  // The returned head is normally the old pointer, so resetting without the release would free the
  // list just extended.
  list.reset(grown);
  return true;
}

}  // namespace tl
