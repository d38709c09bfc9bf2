// The monitor's own HTTP/1.0 client: one connection, one request, one
// answer as a line of text. `Head` and `GetToFile` return the response header
// on success or a status line beginning "*** " or "**** " on failure
// (IsHttpFailure); nothing is thrown.
//
// The two forms (HttpProfile):
//   decision                         Worker                     PageFetch
//   probe before send, send errors   yes                        no
//   pause after each chunk           options.chunk_pause_ms     none
//   stop checks (UpdateState 3)      before connecting; after   GET: after connecting and after
//                                    connecting (GET); after    every body chunk; HEAD: none
//                                    every chunk
//   301/302, direct connection       "Channel has been moved"   302 follows the Location rule,
//                                                               301 counts as success
//   401                              text only                  PageFound := 0, then the text
//   404                              PageFound := 0, then text  text only
//   Accept through a proxy           the caller's value         "application"
//   Content-Type check, HEAD, proxy  yes                        no
//
// Requests: "<method> <target> HTTP/1.0", "Host: <host>[:port]",
// "Authorization: Basic ..." (when the item has a user ID or password),
// "Accept: <accept>", "User-Agent: Marrowvane t.3.1", empty line. Through a
// proxy the target is the location exactly as typed and the Host line names
// the location's host. A location holding control bytes is refused with the
// invalid-URL text.
//
// Received data comes in chunks of at most 2048 bytes; every received byte is
// added to the item's BytesTransferred, failures included. A GET keeps at
// most a little over 2048 bytes of header in memory and streams the body to
// the file; a HEAD keeps at most kMaxHeadText bytes (a HEAD answer has no
// body, so more than that is a broken or hostile peer and receiving ends).
//
// Threads: both calls run on the calling thread (blocking, no thread of
// their own) and hold no shared state; several may run at once. The item is
// read and written only through its locked accessors, so another thread may
// read BytesTransferred or set UpdateState to 3 (stop) during a transfer.
// HttpSettingsSource may be updated from any thread while requests run.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "net/http_message.h"
#include "settings/settings.h"

namespace tl {

class CProfile;
struct AppValues;

inline constexpr std::size_t kHttpChunkSize = 2048;
inline constexpr std::size_t kMaxHeadText = 64 * 1024;

// What a request reads from the settings when it starts.
struct HttpOptions {
  ProxySettings proxy;        // a proxy is used when either value is not empty
  int chunk_pause_ms = 1000;  // Monitor "ChunkPause"; worker form only
  int send_timeout_ms = 30000;
  int receive_timeout_ms = 30000;
};

HttpOptions HttpOptionsFrom(const AppValues& app);

// The current settings for requests: the front end stores new values when
// the Setup sheet is saved; each request takes a copy when it starts.
class HttpSettingsSource {
 public:
  HttpSettingsSource() = default;
  explicit HttpSettingsSource(HttpOptions options) : options_(std::move(options)) {}
  void Set(HttpOptions options);
  HttpOptions Get() const;

 private:
  mutable std::mutex mutex_;
  HttpOptions options_;
};

// HEAD: the whole response (status line and header lines) or a status line.
std::string Head(const std::string& location, const std::string& accept, CProfile& item,
                 HttpProfile profile, const HttpOptions& options = {});

// GET: writes the body to `path` (created or truncated) and returns the
// header ("" when the response had no status line) or a status line. A
// stopped or failed GET may leave a partly written file.
std::string GetToFile(const std::string& location, const std::string& path,
                      const std::string& accept, CProfile& item, HttpProfile profile,
                      const HttpOptions& options = {});

}  // namespace tl
