// One libcurl easy handle for the transfers made through libcurl (the
// Channel Guide's images and upload, a command file's Download), with the
// library (base/curl_library.h) loaded and set up once, the system's trust
// store (SSL_CERT_FILE / SSL_CERT_DIR when set) used for certificate checks,
// and a stalled transfer given up: no connection within 30 seconds, or less
// than a byte a second for 60 seconds.
//
// Threads: a handle belongs to the thread that made it.
#pragma once

#include <memory>

#include "base/curl_library.h"

namespace tl {

struct CurlHandleDeleter {
  void operator()(CURL* handle) const { Curl()->easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;

struct CurlListDeleter {
  void operator()(curl_slist* list) const { Curl()->slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// A new handle with signals off, the trust store and the stall bounds
// applied; empty when the library cannot be set up.
CurlHandle NewCurlHandle();

// Appends a line to a list; false when out of memory.
bool AppendCurlLine(CurlList& list, const char* line);

}  // namespace tl
