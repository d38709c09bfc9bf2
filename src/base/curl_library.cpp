/*
 * Looks up libcurl's functions at run time and hands them out as one table of pointers. The table
 * is complete or not offered at all: a missing library, a missing function or a failed global
 * setup each leave the caller with null.
 */
#include "base/curl_library.h"

#include <dlfcn.h>

#include <optional>

namespace tl {

namespace {

template <class Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

std::optional<CurlLibrary> LoadCurl() {
  // Kept loaded for the rest of the process.
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::nullopt;
  CurlLibrary c{};
  decltype(&::curl_global_init) global_init = nullptr;
  const bool found =
      Find(library, "curl_global_init", global_init) &&
      Find(library, "curl_easy_init", c.easy_init) &&
      Find(library, "curl_easy_cleanup", c.easy_cleanup) &&
      Find(library, "curl_easy_setopt", c.easy_setopt) &&
      Find(library, "curl_easy_getinfo", c.easy_getinfo) &&
      Find(library, "curl_easy_perform", c.easy_perform) &&
      Find(library, "curl_easy_strerror", c.easy_strerror) &&
      Find(library, "curl_easy_escape", c.easy_escape) && Find(library, "curl_free", c.free) &&
      Find(library, "curl_slist_append", c.slist_append) &&
      Find(library, "curl_slist_free_all", c.slist_free_all) && Find(library, "curl_url", c.url) &&
      Find(library, "curl_url_cleanup", c.url_cleanup) &&
      Find(library, "curl_url_set", c.url_set) && Find(library, "curl_url_get", c.url_get);
  // The order matters: global_init is called only when every lookup succeeded, so its pointer is
  // not null here, and no caller gets the table before the setup is done.
  if (!found || global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::nullopt;
  return c;
}

}  // namespace

const CurlLibrary* Curl() {
  // A function-local static is initialized once while other threads wait for it. A failed load is
  // kept as well, so later calls return null without trying again.
  static const std::optional<CurlLibrary> library = LoadCurl();
  return library ? &*library : nullptr;
}

}  // namespace tl
