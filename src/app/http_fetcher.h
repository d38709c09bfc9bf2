// The update workers' page fetcher on the program's own HTTP client (worker
// form, "text/*"), with the proxy and pause settings of the running program.
//
// Threads: Head and GetToFile run on the workers' threads, several at once;
// SetOptions from the GUI thread (after the Setup sheet).
#pragma once

#include "net/http_client.h"
#include "net/update_worker.h"

namespace tl::app {

class HttpPageFetcher final : public PageFetcher {
 public:
  explicit HttpPageFetcher(HttpOptions options) : settings_(std::move(options)) {}
  void SetOptions(HttpOptions options) { settings_.Set(std::move(options)); }

  std::string Head(const std::string& location, CProfile& item) override;
  std::string GetToFile(const std::string& location, const std::string& path,
                        CProfile& item) override;

 private:
  HttpSettingsSource settings_;
};

}  // namespace tl::app
