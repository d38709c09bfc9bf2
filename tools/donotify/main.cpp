// donotify: Tidelantern's notification program. Sends the e-mails and
// pages that Tidelantern hands to it over a local socket and answers its
// status requests.
//
//   donotify --socket PATH --cache-dir DIR [--settings FILE]
//            [--install-dir DIR] [--opener PROGRAM]
#include <curl/curl.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "notifier_server.h"
#include "settings/secrets.h"

int main(int argc, char** argv) {
  std::string error;
  auto options = donotify::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!options) {
    std::fprintf(stderr, "donotify: %s\n", error.c_str());
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGCHLD, SIG_IGN);  // the editors it starts are not waited for
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::string key_error;
  auto box = tl::OpenSecretBox(tl::DefaultKeyFile(), &key_error);
  if (!box) std::fprintf(stderr, "donotify: passwords cannot be opened: %s\n", key_error.c_str());

  int status = 0;
  {
    donotify::Notifier notifier(*options, box.get());
    donotify::NotifierServer server(notifier);
    if (!server.Listen(&error)) {
      std::fprintf(stderr, "donotify: %s\n", error.c_str());
      status = 1;
    } else {
      server.Run();
    }
  }
  curl_global_cleanup();
  return status;
}
