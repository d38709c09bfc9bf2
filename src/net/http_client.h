// The monitor's own HTTP/1.0 client: one connection, one request, one
// answer. `Head` and `GetToFile` return a FetchResult whose text is the
// response header on success or a status line beginning "*** " or "**** "
// on failure (IsHttpFailure); nothing is thrown.
//
// "https://" locations go over TLS (net/tls_transport.h, port 443 by
// default) with everything else as for "http://"; a failed handshake or
// certificate check gives "*** Error - Secure connection failed: " and the
// reason. Through a proxy an "https://" location goes through a
// "CONNECT host:port" tunnel and the request is sent in origin form; the
// origin answers it, so the rules of a direct connection apply to it.
//
// The two forms (HttpProfile):
//   decision                         Worker                     PageFetch
//   probe before send, send errors   yes                        no
//   pause after each chunk           options.chunk_pause_ms     none
//   stop checks                      before connecting; after   GET: after connecting, after
//                                    connecting (GET); after    every body chunk and in every
//                                    every chunk; in every      wait; HEAD: none
//                                    wait
//   301/302, direct connection       "Channel has been moved"   302 follows the Location rule,
//                                    (+ " New location: ...")   301 counts as success
//   401                              text only                  not_found, then the text
//   404                              not_found, then text       text only
//   Accept through a proxy           the caller's value         "application"
//   Content-Type check, HEAD, proxy  yes                        no
//
// Requests: "<method> <target> HTTP/1.0", "Host: <host>[:port]",
// "Authorization: Basic ..." (when the credentials are not empty),
// "Accept: <accept>", "User-Agent: Marrowvane t.3.1", empty line. Through a
// proxy the target of an "http://" location is the location exactly as
// typed and the Host line names the location's host. A location holding
// control bytes is refused with the invalid-URL text. The item's
// credentials never go to the proxy of a tunnel; the user information of
// the proxy's name ("user:password@proxy") is sent to it as
// "Proxy-Authorization: Basic".
//
// Received data comes in chunks of at most 2048 bytes; without a pause (the
// page-fetch form, or chunk_pause_ms 0) the body of a GET is received in
// blocks of up to kHttpLargeChunkSize, as much as the peer has sent, with the
// same stop check after each. Every received byte is counted (and reported to
// FetchControl::received as it arrives), failures included. A GET keeps at
// most a little over 2048 bytes of header in memory and streams the body to
// the file; a HEAD keeps at most kMaxHeadText bytes (a HEAD answer has no
// body, so more than that is a broken or hostile peer and receiving ends).
//
// Every transfer is bounded, and each bound is a failure worth another
// attempt ("*** Error - ..."): the whole request, name resolution included,
// must end within HttpOptions::transfer_time_limit_ms (TimeLimitText); a GET
// body beyond
// max_page_bytes, announced or received, ends it (SizeLimitText); a header
// that has not ended after kMaxHeadText bytes ends it (kHeaderTooLong); a
// GET whose answer had begun and then fell silent for the receive time-out
// fails (kTimedOutMidway), and so does one whose body is shorter than its
// Content-Length (ShortBodyText). Waits check the stop mark and the
// deadline every kStopCheckStep (net/transport.h), also while the resolver
// looks a name up (net/resolver.h) and during the pause after a chunk, so a
// stop ends a transfer quickly even against a silent peer or name server.
//
// Threads: both calls run on the calling thread (blocking, no thread of
// their own) and hold no shared state beyond the process-wide TLS sessions;
// several may run at once. The stop check and the received callback run on
// the calling thread. HttpSettingsSource may be updated from any thread
// while requests run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "net/http_message.h"
#include "net/transport.h"
#include "settings/settings.h"

namespace tl {

struct AppValues;

inline constexpr std::size_t kHttpChunkSize = 2048;
inline constexpr std::size_t kHttpLargeChunkSize = 64 * 1024;
// The longest header accepted, and all a HEAD keeps.
inline constexpr std::size_t kMaxHeadText = 64 * 1024;

// What a request reads from the settings when it starts.
struct HttpOptions {
  ProxySettings proxy;     // a proxy is used when either value is not empty
  int chunk_pause_ms = 0;  // Monitor "ChunkPause"; worker form only
  int send_timeout_ms = 30000;
  int receive_timeout_ms = 30000;
  std::int64_t transfer_time_limit_ms = 300000;          // Monitor "TransferTimeLimit", per request
  std::int64_t max_page_bytes = std::int64_t{64} << 20;  // Monitor "MaxPageSize", a GET's body
  NameLookup name_lookup;  // empty: the system resolver; tests put a stand-in here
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

struct Credentials {
  std::string user_id;
  std::string password;
};

// What the caller hands a request besides the location.
struct FetchControl {
  Credentials credentials;             // Basic authorisation when either is not empty
  StopCheck stop;                      // the user asked to stop; checked where the form says
  std::function<void(long)> received;  // each received byte count, as it arrives
};

// The outcome of one request.
struct FetchResult {
  FetchOutcome outcome = FetchOutcome::kSuccess;  // ClassifyFetchText(text)
  // The exact result text: the response header on success ("" for a GET
  // answer without a status line), else the status line of the failure.
  std::string text;
  // The response header as received, also when the status rules turned it
  // into a failure; "" when nothing usable arrived.
  std::string header;
  std::string new_location;  // the absolute Location of a move, when it had one
  std::int64_t bytes = 0;    // every received byte, header included
  bool not_found = false;    // the item's PageFound is to be cleared
};

// HEAD: the whole response (status line and header lines) or a status line.
FetchResult Head(const std::string& location, const std::string& accept,
                 const FetchControl& control, HttpProfile profile, const HttpOptions& options = {});

// GET: writes the body to `path` (created or truncated) and answers the
// header ("" when the response had no status line) or a status line. A
// stopped or failed GET may leave a partly written file; the caller removes
// it.
FetchResult GetToFile(const std::string& location, const std::string& path,
                      const std::string& accept, const FetchControl& control, HttpProfile profile,
                      const HttpOptions& options = {});

}  // namespace tl
