#include "net/http_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

#include "base/atomic_file.h"
#include "base/file_holders.h"
#include "net/tls_transport.h"
#include "settings/app_values.h"

namespace tl {

namespace {

// The longest answer a proxy may give to CONNECT before its empty line.
constexpr std::size_t kMaxTunnelAnswer = 16 * 1024;

// The output file of a GET, closed on every path.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path) : fd_(OpenFreshFile(path)) {}

  bool is_open() const { return fd_.valid(); }

  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // True when the file was closed cleanly (or was closed already).
  bool Close() { return fd_.Close() == 0; }

 private:
  UniqueFd fd_;
};

// A GET answer whose header is not closed within the first chunks is
// written whole, header lines included; its header must still end within
// kMaxHeadText bytes. The stream is watched for the end across chunks.
class OpenHeaderWatch {
 public:
  OpenHeaderWatch(bool has_status_line, std::string_view collected)
      : open_(has_status_line && HeaderEnd(collected) == std::string_view::npos),
        seen_(collected.size()),
        tail_(collected.substr(collected.size() - std::min<std::size_t>(collected.size(), 3))) {}

  bool open() const { return open_; }

  // Takes the next chunk; false when the header is still open past the limit.
  bool Take(std::string_view chunk) {
    if (!open_) return true;
    std::string window = tail_;
    window.append(chunk);
    if (const std::size_t end = HeaderEnd(window); end != std::string::npos) {
      open_ = false;
      // The window starts tail_.size() bytes before the bytes seen so far.
      return seen_ - tail_.size() + end <= kMaxHeadText;
    }
    seen_ += chunk.size();
    tail_ = window.substr(window.size() - std::min<std::size_t>(window.size(), 3));
    return seen_ <= kMaxHeadText;
  }

 private:
  bool open_;
  std::size_t seen_;
  std::string tail_;  // the last bytes seen, for an end split across chunks
};

// One request from choosing the peer to the received text.
class Exchange {
 public:
  Exchange(bool is_get, const std::string& accept, const FetchControl& control, HttpProfile profile,
           const HttpOptions& options)
      : is_get_(is_get),
        accept_(accept),
        control_(control),
        profile_(profile),
        options_(options),
        connection_(
            options.send_timeout_ms, options.receive_timeout_ms,
            profile == HttpProfile::Worker || is_get ? control.stop : StopCheck(),
            SteadyClock::now() + std::chrono::milliseconds(options.transfer_time_limit_ms)) {}

  // Connects (through a tunnel and TLS for "https://") and sends the
  // request; the failure text, or nullopt when the response can be received.
  std::optional<std::string> Open(const std::string& location);

  // One chunk of at most `limit` bytes: the probe, then one receive. 0 when
  // the peer closed, the connection is lost or a receive failed (WaitFailure
  // tells whether that ends the request).
  long ReceiveChunk(std::size_t limit = kHttpChunkSize) {
    const long n = transport_->ProbeAndReceive(buffer_, std::min(limit, sizeof buffer_));
    if (n <= 0) return 0;
    Count(n);
    return n;
  }
  std::string_view Chunk(long n) const { return {buffer_, static_cast<std::size_t>(n)}; }

  bool worker() const { return profile_ == HttpProfile::Worker; }
  // Body chunks: the described 2048 bytes when a pause follows each, else
  // whatever the peer has sent, up to the whole buffer.
  std::size_t BodyChunkLimit() const {
    return worker() && options_.chunk_pause_ms > 0 ? kHttpChunkSize : sizeof buffer_;
  }
  bool StopRequested() const { return transport_->StopRequested(); }

  // The worker form's pause; the failure text when a stop or the deadline
  // ended it.
  std::optional<std::string> PauseAfterChunk() {
    if (!worker() || options_.chunk_pause_ms <= 0) return std::nullopt;
    connection_.Pause(std::chrono::milliseconds(options_.chunk_pause_ms));
    return WaitFailure(false);
  }

  // The failure text when the last wait (connecting, receiving, pausing)
  // ended the request: a stop, the deadline, or, `midway` through an
  // answer, the receive time-out. nullopt otherwise.
  std::optional<std::string> WaitFailure(bool midway) const {
    switch (connection_.last_wait()) {
      case WaitEnd::kStopped:
        return std::string(http_text::kInterrupted);
      case WaitEnd::kDeadline:
        return TimeLimitText(options_.transfer_time_limit_ms);
      case WaitEnd::kTimedOut:
        if (midway) return std::string(http_text::kTimedOutMidway);
        return std::nullopt;
      case WaitEnd::kReady:
        return std::nullopt;
    }
    return std::nullopt;
  }

  // Applies the status rules; the failure text when they end the request.
  std::optional<std::string> CheckStatus(std::string_view header) {
    result_.header = std::string(header);
    const StatusDecision decision =
        ApplyStatusRules(header, StatusContext{is_get_, profile_, through_proxy_ && !tunnel_});
    result_.not_found = decision.not_found;
    result_.new_location = decision.new_location;
    if (decision.result) Close();
    return decision.result;
  }

  // TLS first, so its close notification never goes to a closed socket.
  void Close() {
    tls_.reset();
    transport_ = &connection_;
    connection_.Close();
  }

  // The result of the request with this text.
  FetchResult Finish(std::string text) {
    result_.outcome = ClassifyFetchText(text);
    result_.text = std::move(text);
    return std::move(result_);
  }

 private:
  void Count(long n) {
    result_.bytes += n;
    if (control_.received) control_.received(n);
  }
  // Sends by the rules of the form; the failure text, if any.
  std::optional<std::string> Send(std::string_view bytes);
  // Asks the proxy for a tunnel to `authority`; the failure text, if any.
  std::optional<std::string> OpenTunnel(const std::string& authority);

  const bool is_get_;
  const std::string& accept_;
  const FetchControl& control_;
  const HttpProfile profile_;
  const HttpOptions& options_;
  bool through_proxy_ = false;
  bool tunnel_ = false;
  HttpConnection connection_;
  std::optional<TlsTransport> tls_;
  Transport* transport_ = &connection_;
  FetchResult result_;
  char buffer_[kHttpLargeChunkSize];
};

std::optional<std::string> Exchange::Send(std::string_view bytes) {
  if (!worker()) {
    // The page-fetch form does not examine the send; a failed send shows
    // up as nothing received.
    transport_->SendAll(bytes);
    return std::nullopt;
  }
  if (!transport_->Probe() || !transport_->SendAll(bytes))
    return std::string(http_text::kCouldNotSend);
  return std::nullopt;
}

std::optional<std::string> Exchange::OpenTunnel(const std::string& authority) {
  if (auto failure = Send(BuildTunnelRequest(authority, ProxyLogin(options_.proxy.proxy_server))))
    return failure;
  // Byte by byte up to the empty line: what follows it is the origin's TLS.
  std::string answer;
  char byte;
  while (answer.size() < kMaxTunnelAnswer && connection_.Receive(&byte, 1) == 1) {
    Count(1);
    answer.push_back(byte);
    if (answer.ends_with("\r\n\r\n") || answer.ends_with("\n\n")) break;
  }
  if (auto failure = WaitFailure(false)) return failure;
  return TunnelRefusal(answer, is_get_);
}

std::optional<std::string> Exchange::Open(const std::string& location) {
  const std::string invalid(is_get_ ? http_text::kInvalidUrlPermanent : http_text::kInvalidUrl);
  const ProxySettings& proxy = options_.proxy;
  through_proxy_ = !proxy.proxy_server.empty() || !proxy.proxy_port.empty();

  const UrlParts parts = SplitLocation(location);
  const bool secure = IsSecureScheme(parts.Scheme);
  tunnel_ = through_proxy_ && secure;
  std::string peer_name;
  std::int64_t peer_port;
  std::string target;
  if (through_proxy_) {
    peer_name = proxy.proxy_server;
    peer_port = DecimalValue(proxy.proxy_port);
    target = tunnel_ ? parts.Path : location;
  } else {
    peer_name = parts.Host;
    peer_port = parts.Port;
    target = parts.Path;
  }
  if ((!through_proxy_ || tunnel_) && parts.Host.empty()) return invalid;
  const std::string host_value = HostLineValue(parts);
  if (!IsSafeRequestText(target) || !IsSafeRequestText(host_value)) return invalid;

  const std::vector<PeerAddress> addresses = connection_.Resolve(peer_name, options_.name_lookup);
  if (addresses.empty()) return WaitFailure(false).value_or(std::string(http_text::kInvalidUrl));

  if (worker() && StopRequested()) return std::string(http_text::kInterrupted);
  const auto port = static_cast<std::int32_t>(std::clamp<std::int64_t>(peer_port, -1, 65536));
  if (!connection_.Connect(addresses, port))
    return WaitFailure(false).value_or(std::string(http_text::kCouldNotRetrieve));

  if (tunnel_) {
    const std::string authority =
        std::string(ResolvableName(parts.Host)) + ":" + std::to_string(parts.Port);
    if (auto failure = OpenTunnel(authority)) return failure;
  }
  if (secure) {
    tls_.emplace(connection_, TlsContext::Shared());
    if (auto reason = tls_->Handshake(AddressName(parts.Host), parts.Port))
      return WaitFailure(false).value_or(std::string(http_text::kSecureFailed) + *reason);
    transport_ = &*tls_;
  }
  if (is_get_ && StopRequested()) return std::string(http_text::kInterrupted);

  const std::string accept = through_proxy_ && !tunnel_ && profile_ == HttpProfile::PageFetch
                                 ? std::string("application")
                                 : accept_;
  const Credentials& login = control_.credentials;
  return Send(BuildRequest(is_get_ ? "GET" : "HEAD", target, host_value, login.user_id,
                           login.password, accept));
}

}  // namespace

HttpOptions HttpOptionsFrom(const AppValues& app) {
  HttpOptions options;
  options.proxy = app.settings.proxy;
  options.chunk_pause_ms = std::max(app.chunk_pause_ms, 0);
  options.transfer_time_limit_ms = std::int64_t{app.settings.monitor.transfer_time_limit} * 1000;
  options.max_page_bytes = std::int64_t{app.settings.monitor.max_page_size} << 20;
  return options;
}

void HttpSettingsSource::Set(HttpOptions options) {
  std::lock_guard guard(mutex_);
  options_ = std::move(options);
}

HttpOptions HttpSettingsSource::Get() const {
  std::lock_guard guard(mutex_);
  return options_;
}

FetchResult Head(const std::string& location, const std::string& accept,
                 const FetchControl& control, HttpProfile profile, const HttpOptions& options) {
  Exchange exchange(false, accept, control, profile, options);
  if (auto failure = exchange.Open(location)) return exchange.Finish(std::move(*failure));

  std::string text;
  while (const long n = exchange.ReceiveChunk()) {
    if (exchange.worker() && exchange.StopRequested())
      return exchange.Finish(std::string(http_text::kInterrupted));
    text.append(exchange.Chunk(n));
    if (text.size() >= kMaxHeadText) break;
    if (auto failure = exchange.PauseAfterChunk()) return exchange.Finish(std::move(*failure));
  }
  // A HEAD answer is only a header: a time-out after it is no loss.
  if (auto failure = exchange.WaitFailure(false)) return exchange.Finish(std::move(*failure));
  if (text.empty()) return exchange.Finish(std::string(http_text::kCouldNotRetrieve));
  if (text.size() >= kMaxHeadText && HeaderEnd(text) == std::string::npos)
    return exchange.Finish(std::string(http_text::kHeaderTooLong));
  if (auto failure = exchange.CheckStatus(text)) return exchange.Finish(std::move(*failure));
  return exchange.Finish(std::move(text));
}

FetchResult GetToFile(const std::string& location, const std::string& path,
                      const std::string& accept, const FetchControl& control, HttpProfile profile,
                      const HttpOptions& options) {
  Exchange exchange(true, accept, control, profile, options);
  if (auto failure = exchange.Open(location)) return exchange.Finish(std::move(*failure));

  // Header phase: collect until the text passes one chunk's size.
  std::string collected;
  while (const long n = exchange.ReceiveChunk()) {
    if (exchange.worker() && exchange.StopRequested())
      return exchange.Finish(std::string(http_text::kInterrupted));
    collected.append(exchange.Chunk(n));
    if (collected.size() > kHttpChunkSize) break;
    if (auto failure = exchange.PauseAfterChunk()) return exchange.Finish(std::move(*failure));
  }
  const SplitResponse split = SplitGetResponse(collected);
  OpenHeaderWatch open_header(split.has_status_line, collected);
  // The announced length, when the header is whole and names one; else -1.
  const std::int64_t announced =
      split.has_status_line && !open_header.open() ? ContentLength(split.header).value_or(-1) : -1;
  // A time-out is a page cut short unless the announced length is in: a
  // peer may keep its connection open after a whole page.
  auto midway = [announced](std::int64_t body_bytes) {
    return announced < 0 || body_bytes < announced;
  };
  if (auto failure = exchange.WaitFailure(!collected.empty() &&
                                          midway(static_cast<std::int64_t>(split.body.size()))))
    return exchange.Finish(std::move(*failure));
  if (collected.empty()) return exchange.Finish(std::string(http_text::kCouldNotRetrieve));

  if (split.has_status_line) {
    if (auto failure = exchange.CheckStatus(split.header))
      return exchange.Finish(std::move(*failure));
  }
  std::string header(split.header);
  if (announced > options.max_page_bytes)
    return exchange.Finish(SizeLimitText(options.max_page_bytes));
  const std::string unable_to_save = std::string(http_text::kUnableToSave) + path;

  OutputFile file(path);
  if (!file.is_open()) return exchange.Finish(std::string(http_text::kUnableToCreate) + path);
  std::int64_t body_bytes = 0;
  // Writes a part of the body within the size limit; the failure text, if any.
  auto write = [&](std::string_view bytes) -> std::optional<std::string> {
    body_bytes += static_cast<std::int64_t>(bytes.size());
    if (body_bytes > options.max_page_bytes) return SizeLimitText(options.max_page_bytes);
    if (!file.Write(bytes)) return unable_to_save;
    return std::nullopt;
  };
  if (auto failure = write(split.body)) return exchange.Finish(std::move(*failure));
  collected = std::string();  // the body from here on goes straight to the file

  // Body phase.
  const std::size_t limit = exchange.BodyChunkLimit();
  while (const long n = exchange.ReceiveChunk(limit)) {
    if (exchange.StopRequested()) {
      file.Close();
      return exchange.Finish(std::string(http_text::kInterrupted));
    }
    const std::string_view chunk = exchange.Chunk(n);
    if (!open_header.Take(chunk)) return exchange.Finish(std::string(http_text::kHeaderTooLong));
    if (auto failure = write(chunk)) return exchange.Finish(std::move(*failure));
    if (auto failure = exchange.PauseAfterChunk()) return exchange.Finish(std::move(*failure));
  }
  if (auto failure = exchange.WaitFailure(midway(body_bytes)))
    return exchange.Finish(std::move(*failure));
  if (!file.Close()) return exchange.Finish(unable_to_save);
  if (body_bytes < announced) return exchange.Finish(ShortBodyText(body_bytes, announced));
  return exchange.Finish(std::move(header));
}

}  // namespace tl
