// libcurl, loaded when the first transfer needs it rather than at program
// start: it and the libraries it brings take several megabytes that
// commands without such a transfer (an update, a list) would carry for
// nothing. Only the functions used here are looked up.
//
// Threads: loaded once, from whichever thread asks first.
#pragma once

#include <curl/curl.h>

namespace tl {

// The library's functions that are used here.
struct CurlLibrary {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_easy_escape) easy_escape;
  decltype(&::curl_free) free;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
};

// The library, loaded and set up on the first call; null when it cannot be
// loaded or set up. Once a handle exists, the library is there.
const CurlLibrary* Curl();

}  // namespace tl
