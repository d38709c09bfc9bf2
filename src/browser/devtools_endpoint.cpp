/*
 * Controls a browser through its DevTools endpoint on the loopback address. Listing, opening and
 * activating pages are single HTTP requests, each on a new connection: Request sends one,
 * ReadAnswer collects the reply, and ParseJson and PageFrom turn the body into a page. Navigation
 * instead sends one command over the page's own WebSocket and waits for the matching answer.
 * Failures along the HTTP path travel as nullopt or as a JSON value of the wrong kind, so the
 * callers need only one check at the end.
 */
#include "browser/devtools_endpoint.h"

#include <nlohmann/json.hpp>

#include "browser/loopback_connection.h"
#include "browser/websocket_client.h"

namespace tl {

namespace {

// An answer of the endpoint is a few kilobytes; a page list with hundreds
// of tabs stays far below this.
constexpr std::size_t kMaxAnswerBytes = 4 * 1024 * 1024;
// Messages read while waiting for one answer, events included.
constexpr int kMaxMessages = 1000;

// The body once the head and Content-Length bytes (or the end) are read.
std::optional<std::string> ReadAnswer(LoopbackConnection& connection) {
  std::string answer;
  char buffer[8192];
  std::size_t body_start = std::string::npos;
  std::optional<std::size_t> length;
  for (;;) {
    // Stops as soon as the announced body is complete. Without a Content-Length the loop runs
    // until the other side closes, which the request's "Connection: close" asks for.
    if (body_start != std::string::npos && length && answer.size() >= body_start + *length) break;
    const ssize_t n = connection.Receive(buffer, sizeof buffer);
    if (n < 0) return std::nullopt;  // time-out or a broken connection
    if (n == 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
    // The limit covers head and body together and holds whatever length the head announces.
    if (answer.size() > kMaxAnswerBytes) return std::nullopt;
    if (body_start == std::string::npos) {
      const std::size_t end = answer.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      body_start = end + 4;
      std::string head = answer.substr(0, end);
      // Header names may come in any case, so the copy of the head is lowered before the search;
      // the body in answer stays untouched.
      for (char& c : head)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      // The leading line feed ties the match to the start of a header line. The pattern is 16
      // characters long, so the number is parsed from just behind the colon; strtoull skips the
      // blank.
      if (const std::size_t at = head.find("\ncontent-length:"); at != std::string::npos)
        length = std::strtoull(head.c_str() + at + 16, nullptr, 10);
    }
  }
  if (body_start == std::string::npos) return std::nullopt;
  const std::size_t space = answer.find(' ');
  // The status follows the first space: in "HTTP/1.1 200 OK" the space is at 8 and the three
  // characters from 9 are compared.
  if (space == std::string::npos || answer.compare(space + 1, 3, "200") != 0) return std::nullopt;
  std::string body = answer.substr(body_start);
  // A last read may bring bytes beyond the announced length; they are cut off.
  if (length && body.size() > *length) body.resize(*length);
  return body;
}

std::optional<BrowserPage> PageFrom(const nlohmann::json& entry) {
  if (!entry.is_object() || entry.value("type", "") != "page") return std::nullopt;
  BrowserPage page;
  page.id = entry.value("id", "");
  page.url = entry.value("url", "");
  page.title = entry.value("title", "");
  return page;
}

nlohmann::json ParseJson(const std::optional<std::string>& body) {
  // A missing body becomes JSON null and a malformed one a discarded value. Neither is an object
  // or an array, so the callers' type checks reject both.
  if (!body) return nullptr;
  return nlohmann::json::parse(*body, nullptr, false);  // discarded on error
}

}  // namespace

std::optional<std::string> DevToolsEndpoint::Request(const char* method,
                                                     const std::string& target) const {
  auto connection = LoopbackConnection::Open(port_, timeout_);
  if (!connection) return std::nullopt;
  const std::string request = std::string(method) + " " + target +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                              "\r\nConnection: close\r\n\r\n";
  if (!connection->SendAll(request)) return std::nullopt;
  return ReadAnswer(*connection);
}

bool DevToolsEndpoint::Answers() const {
  const nlohmann::json version = ParseJson(Request("GET", "/json/version"));
  return version.is_object();
}

std::optional<BrowserPage> DevToolsEndpoint::CurrentPage() const {
  const nlohmann::json list = ParseJson(Request("GET", "/json/list"));
  if (!list.is_array()) return std::nullopt;
  // Entries of another type are passed over; the first page in the endpoint's own order wins.
  for (const nlohmann::json& entry : list)
    if (auto page = PageFrom(entry)) return page;
  return std::nullopt;
}

std::optional<BrowserPage> DevToolsEndpoint::OpenPage(const std::string& url) const {
  // Recent versions want PUT for a new page.
  return PageFrom(ParseJson(Request("PUT", "/json/new?" + EncodeForQuery(url))));
}

bool DevToolsEndpoint::Navigate(const std::string& id, const std::string& url) const {
  auto socket = WebSocketClient::Open(port_, "/devtools/page/" + EncodeForQuery(id), timeout_);
  // A fixed id is enough, as this socket carries a single command.
  constexpr int kCommand = 1;
  if (!socket || !socket->SendText(nlohmann::json{
                     {"id", kCommand}, {"method", "Page.navigate"}, {"params", {{"url", url}}}}
                                       .dump()))
    return false;
  // Events may come first; the answer carries the command's id. A location
  // that cannot be loaded still shows (as the browser's error page).
  for (int messages = 0; messages < kMaxMessages; ++messages) {
    const auto text = socket->ReceiveText();
    if (!text) return false;
    const nlohmann::json answer = nlohmann::json::parse(*text, nullptr, false);
    // Events have no id and read as -1, so they are skipped.
    if (!answer.is_object() || answer.value("id", -1) != kCommand) continue;
    return answer.contains("result");
  }
  return false;
}

bool DevToolsEndpoint::ActivatePage(const std::string& id) const {
  // The status alone decides: ReadAnswer gives a body, even an empty one, only for 200.
  return Request("GET", "/json/activate/" + EncodeForQuery(id)).has_value();
}

// Percent-encodes every byte outside the unreserved set, so "/", "?", "&" and "#" in the input
// cannot split the request target. "a b/c" becomes "a%20b%2Fc".
std::string EncodeForQuery(const std::string& url) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  // The unsigned type keeps bytes from 0x80 up positive, so c >> 4 stays within the 16 digits:
  // 0xC3 gives 12 and 3, hence "%C3".
  for (unsigned char c : url) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

}  // namespace tl
