// One libcurl easy handle for the publisher's transfers (images, the FTP
// upload), with the library (base/curl_library.h) loaded and set up once and
// the system's trust store (SSL_CERT_FILE / SSL_CERT_DIR when set) used for
// certificate checks.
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

// A new handle with signals off and the trust store applied; empty when
// the library cannot be set up.
CurlHandle NewCurlHandle();

// Appends a line to a list; false when out of memory.
bool AppendCurlLine(CurlList& list, const char* line);

}  // namespace tl
