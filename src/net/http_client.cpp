#include "net/http_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <optional>
#include <thread>

#include "model/profile.h"
#include "net/http_connection.h"
#include "settings/app_values.h"

namespace tl {

namespace {

bool StopRequested(const CProfile& item) { return item.GetUpdateState() == state::kStopRequested; }

void AddBytes(CProfile& item, long count) {
  item.WithLock([count](ProfileValues& v) {
    // The counter is 32 bits wide; an endless body must not overflow it.
    const std::int64_t sum = static_cast<std::int64_t>(v.BytesTransferred) + count;
    v.BytesTransferred = static_cast<std::int32_t>(
        std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
  });
}

// The output file of a GET, closed on every path.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {}
  ~OutputFile() { Close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool is_open() const { return fd_ >= 0; }

  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  bool Close() {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

// One request from choosing the peer to the received text.
class Exchange {
 public:
  Exchange(bool is_get, const std::string& accept, CProfile& item, HttpProfile profile,
           const HttpOptions& options)
      : is_get_(is_get),
        accept_(accept),
        item_(item),
        profile_(profile),
        options_(options),
        connection_(options.send_timeout_ms, options.receive_timeout_ms) {}

  // Connects and sends the request; the failure text, or nullopt when the
  // response can be received.
  std::optional<std::string> Open(const std::string& location);

  // One chunk: the probe, then one receive. 0 when the peer closed, the
  // connection is lost or a receive failed.
  long ReceiveChunk() {
    if (!connection_.Probe()) return 0;
    const long n = connection_.Receive(buffer_, sizeof buffer_);
    if (n > 0) AddBytes(item_, n);
    return n > 0 ? n : 0;
  }
  std::string_view Chunk(long n) const { return {buffer_, static_cast<std::size_t>(n)}; }

  bool worker() const { return profile_ == HttpProfile::Worker; }

  void PauseAfterChunk() const {
    if (worker() && options_.chunk_pause_ms > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(options_.chunk_pause_ms));
  }

  // Applies the status rules; the failure text when they end the request.
  std::optional<std::string> CheckStatus(std::string_view header) {
    const StatusDecision decision =
        ApplyStatusRules(header, StatusContext{is_get_, profile_, through_proxy_});
    if (decision.clear_page_found) item_.SetPageFound(0);
    if (decision.result) connection_.Close();
    return decision.result;
  }

 private:
  const bool is_get_;
  const std::string& accept_;
  CProfile& item_;
  const HttpProfile profile_;
  const HttpOptions& options_;
  bool through_proxy_ = false;
  HttpConnection connection_;
  char buffer_[kHttpChunkSize];
};

std::optional<std::string> Exchange::Open(const std::string& location) {
  const std::string invalid(is_get_ ? http_text::kInvalidUrlPermanent : http_text::kInvalidUrl);
  const ProxySettings& proxy = options_.proxy;
  through_proxy_ = !proxy.proxy_server.empty() || !proxy.proxy_port.empty();

  std::string peer_name;
  std::int64_t peer_port;
  std::string target;
  UrlParts parts = SplitLocation(location);
  if (through_proxy_) {
    peer_name = proxy.proxy_server;
    peer_port = DecimalValue(proxy.proxy_port);
    target = location;
  } else {
    if (parts.Host.empty()) return invalid;
    peer_name = parts.Host;
    peer_port = parts.Port;
    target = parts.Path;
  }
  const std::string host_value = HostLineValue(parts);
  if (!IsSafeRequestText(target) || !IsSafeRequestText(host_value)) return invalid;

  const std::optional<in_addr> address = ResolvePeer(peer_name);
  if (!address) return std::string(http_text::kInvalidUrl);

  if (worker() && StopRequested(item_)) return std::string(http_text::kInterrupted);
  const auto port = static_cast<std::int32_t>(std::clamp<std::int64_t>(peer_port, -1, 65536));
  if (!connection_.Connect(*address, port)) return std::string(http_text::kCouldNotRetrieve);
  if (is_get_ && StopRequested(item_)) return std::string(http_text::kInterrupted);

  const std::string accept =
      through_proxy_ && profile_ == HttpProfile::PageFetch ? "application" : accept_;
  const auto [user_id, password] = item_.WithLock([](const ProfileValues& v) {
    return std::pair{v.UserId, v.Password};
  });
  const std::string request =
      BuildRequest(is_get_ ? "GET" : "HEAD", target, host_value, user_id, password, accept);

  if (worker()) {
    if (!connection_.Probe()) return std::string(http_text::kCouldNotSend);
    if (!connection_.SendAll(request)) return std::string(http_text::kCouldNotSend);
  } else {
    // The page-fetch form does not examine the send; a failed send shows
    // up as nothing received.
    connection_.SendAll(request);
  }
  return std::nullopt;
}

}  // namespace

HttpOptions HttpOptionsFrom(const AppValues& app) {
  HttpOptions options;
  options.proxy = app.settings.proxy;
  options.chunk_pause_ms = std::max(app.chunk_pause_ms, 0);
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

std::string Head(const std::string& location, const std::string& accept, CProfile& item,
                 HttpProfile profile, const HttpOptions& options) {
  Exchange exchange(false, accept, item, profile, options);
  if (auto failure = exchange.Open(location)) return *failure;

  std::string text;
  while (const long n = exchange.ReceiveChunk()) {
    if (exchange.worker() && StopRequested(item)) return std::string(http_text::kInterrupted);
    text.append(exchange.Chunk(n));
    if (text.size() >= kMaxHeadText) break;
    exchange.PauseAfterChunk();
  }
  if (text.empty()) return std::string(http_text::kCouldNotRetrieve);
  if (auto failure = exchange.CheckStatus(text)) return *failure;
  return text;
}

std::string GetToFile(const std::string& location, const std::string& path,
                      const std::string& accept, CProfile& item, HttpProfile profile,
                      const HttpOptions& options) {
  Exchange exchange(true, accept, item, profile, options);
  if (auto failure = exchange.Open(location)) return *failure;

  // Header phase: collect until the text passes one chunk's size.
  std::string collected;
  while (const long n = exchange.ReceiveChunk()) {
    if (exchange.worker() && StopRequested(item)) return std::string(http_text::kInterrupted);
    collected.append(exchange.Chunk(n));
    if (collected.size() > kHttpChunkSize) break;
    exchange.PauseAfterChunk();
  }
  if (collected.empty()) return std::string(http_text::kCouldNotRetrieve);

  const SplitResponse split = SplitGetResponse(collected);
  if (split.has_status_line) {
    if (auto failure = exchange.CheckStatus(split.header)) return *failure;
  }
  const std::string header(split.header);
  const std::string unable_to_save = std::string(http_text::kUnableToSave) + path;

  OutputFile file(path);
  if (!file.is_open()) return std::string(http_text::kUnableToCreate) + path;
  if (!file.Write(split.body)) return unable_to_save;
  collected = std::string();  // the body from here on goes straight to the file

  // Body phase.
  while (const long n = exchange.ReceiveChunk()) {
    if (StopRequested(item)) {
      file.Close();
      return std::string(http_text::kInterrupted);
    }
    if (!file.Write(exchange.Chunk(n))) return unable_to_save;
    exchange.PauseAfterChunk();
  }
  if (!file.Close()) return unable_to_save;
  return header;
}

}  // namespace tl
