/*
 * Builds request text and reads answers for the HTTP client, working on strings alone, with no
 * sockets and no state kept between calls. On the way out, SplitLocation takes a location apart
 * for HostLineValue and BuildRequest, or for BuildTunnelRequest when a proxy tunnel is needed. On
 * the way back, SplitGetResponse cuts header from body and ApplyStatusRules turns the header into
 * a decision. Failures are plain texts whose leading stars and words carry the meaning, so the
 * texts made here and the prefixes tested in ClassifyFetchText must change together.
 */
#include "net/http_message.h"

#include <algorithm>
#include <limits>

namespace tl {

namespace {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Longest status-code field read as a number; longer text is not a code.
constexpr std::size_t kMaxStatusField = 15;

// Changes ASCII letters only and keeps the length, so an offset found in the copy is valid in the
// original; ContentLength and LocationUrl rely on this.
std::string UpperCopy(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string LowerCopy(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The upper-cased line from `name` up to the first CR after it, or the first
// LF when there is no CR, or the end.
std::string NamedLine(std::string_view header, std::string_view name) {
  const std::string upper = UpperCopy(header);
  const std::size_t start = upper.find(name);
  if (start == std::string::npos) return std::string();
  std::size_t end = upper.find('\r', start);
  if (end == std::string::npos) end = upper.find('\n', start);
  if (end == std::string::npos) end = upper.size();
  return upper.substr(start, end - start);
}

// The status line: the header up to its first CR LF, or its first LF when it
// has no CR LF.
std::string_view StatusLine(std::string_view header) {
  std::size_t end = header.find("\r\n");
  if (end == std::string_view::npos) end = header.find('\n');
  return header.substr(0, end);
}

}  // namespace

bool IsHttpFailure(std::string_view result) {
  return result.starts_with("*** ") || result.starts_with("**** ");
}

std::string TimeLimitText(std::int64_t limit_ms) {
  std::string seconds = std::to_string(limit_ms / 1000);
  if (const std::int64_t rest = limit_ms % 1000; rest != 0) {
    // Adding 1000 keeps the leading zeros: for 2050 ms, rest 50 gives "1050", then "050", and
    // without trailing zeros "05", so the text says 2.05.
    std::string fraction = std::to_string(1000 + rest).substr(1);
    while (fraction.ends_with('0')) fraction.pop_back();
    seconds += "." + fraction;
  }
  return "*** Error - Transfer Took Longer than the Time Limit of " + seconds + " Seconds";
}

std::string SizeLimitText(std::int64_t limit_bytes) {
  constexpr std::int64_t kMegabyte = 1 << 20;
  const std::string size = limit_bytes % kMegabyte == 0
                               ? std::to_string(limit_bytes / kMegabyte) + " MB"
                               : std::to_string(limit_bytes) + " Bytes";
  return "*** Error - Page is Larger than the Size Limit of " + size;
}

std::string ShortBodyText(std::int64_t received, std::int64_t announced) {
  return "*** Error - Page Ended after " + std::to_string(received) + " of its " +
         std::to_string(announced) + " Bytes";
}

FetchOutcome ClassifyFetchText(std::string_view text) {
  // The fourth star sets the permanent form apart: "**** " does not start with "*** ". Whatever
  // matches no prefix, a response header or an empty text included, counts as success.
  if (text.starts_with("**** Error -")) return FetchOutcome::kPermanentFailure;
  if (text.starts_with("*** Error -")) return FetchOutcome::kFailure;
  if (text.starts_with("*** UserID and Password")) return FetchOutcome::kLoginRequired;
  if (text.starts_with("*** Operation Interrupted")) return FetchOutcome::kInterrupted;
  if (text.starts_with("*** Reference - ")) return FetchOutcome::kReference;
  return FetchOutcome::kSuccess;
}

bool IsSecureScheme(std::string_view scheme) {
  return scheme.size() == 8 && LowerCopy(scheme) == "https://";
}

UrlParts SplitLocation(std::string_view location) {
  UrlParts parts;
  std::string_view rest = location;
  if (const std::size_t slashes = location.find("//"); slashes != std::string_view::npos) {
    parts.Scheme = std::string(location.substr(0, slashes + 2));
    rest = location.substr(slashes + 2);
  }
  if (IsSecureScheme(parts.Scheme)) parts.Port = 443;
  const std::size_t slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  if (slash != std::string_view::npos) parts.Path = std::string(rest.substr(slash));
  // The colons of a bracketed IPv6 address are not the port's.
  const std::string_view name = ResolvableName(host);
  const std::size_t close = name.starts_with('[') ? name.find(']') : std::string_view::npos;
  // The search for the port's colon starts at the closing bracket, as an offset into host: in
  // "u@[::1]:8080" the name is 10 of 12 characters and the bracket is its index 4, so the search
  // starts at 12 - 10 + 4 = 6 and finds the colon at 7.
  const std::size_t port_from =
      close == std::string_view::npos ? 0 : host.size() - name.size() + close;
  if (const std::size_t colon = host.find(':', port_from); colon != std::string_view::npos) {
    const std::int64_t port = DecimalValue(host.substr(colon + 1));
    // Out-of-range ports stay out of range (the connect fails) rather than
    // wrapping onto some other port.
    parts.Port = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        port, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    host = host.substr(0, colon);
  }
  parts.Host = std::string(host);
  if (const std::size_t hash = parts.Path.find('#'); hash != std::string::npos)
    parts.Path.resize(hash);
  return parts;
}

// Reads leading blanks, one sign and digits, and stops at the first other character: " 80x" gives
// 80, and text without digits gives 0.
std::int64_t DecimalValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Below this bound value * 10 + 9 cannot overflow. Once value reaches it, further digits are
  // read but dropped, so an overlong number stays huge instead of wrapping round.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 10 - 10;
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < kLimit) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

std::string_view ResolvableName(std::string_view host) {
  // The last "@" counts, so one inside the user information stays there: "a@b@host" gives "host".
  const std::size_t at = host.rfind('@');
  return at == std::string_view::npos ? host : host.substr(at + 1);
}

std::string_view AddressName(std::string_view host) {
  std::string_view name = ResolvableName(host);
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  return name;
}

std::string HostLineValue(const UrlParts& parts) {
  std::string value(ResolvableName(parts.Host));
  if (parts.Port != (IsSecureScheme(parts.Scheme) ? 443 : 80))
    value += ":" + std::to_string(parts.Port);
  return value;
}

bool IsSafeRequestText(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control bytes. Control bytes matter because a CR or LF would start a new request line.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

std::string EncodeBase64(std::string_view text) {
  std::string out;
  out.reserve((text.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= text.size(); i += 3) {
    // Three bytes become four 6-bit indexes: "Man" is 0x4D616E, which splits into 19, 22, 5 and 46
    // and gives "TWFu".
    const std::uint32_t n = static_cast<unsigned char>(text[i]) << 16 |
                            static_cast<unsigned char>(text[i + 1]) << 8 |
                            static_cast<unsigned char>(text[i + 2]);
    out += kBase64Alphabet[n >> 18 & 63];
    out += kBase64Alphabet[n >> 12 & 63];
    out += kBase64Alphabet[n >> 6 & 63];
    out += kBase64Alphabet[n & 63];
  }
  const std::size_t left = text.size() - i;
  if (left > 0) {
    // One or two bytes remain; the missing bits are zero and "=" fills the group to four: "M"
    // gives "TQ==", "Ma" gives "TWE=".
    std::uint32_t n = static_cast<unsigned char>(text[i]) << 16;
    if (left == 2) n |= static_cast<unsigned char>(text[i + 1]) << 8;
    out += kBase64Alphabet[n >> 18 & 63];
    out += kBase64Alphabet[n >> 12 & 63];
    out += left == 2 ? kBase64Alphabet[n >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::string BuildRequest(std::string_view method, std::string_view target,
                         std::string_view host_value, std::string_view user_id,
                         std::string_view password, std::string_view accept) {
  std::string request;
  request.append(method).append(" ").append(target).append(" HTTP/1.0\r\n");
  // Name-based virtual hosts need the Host line; without it the server
  // answers with its default site and the wrong page would be watched.
  request.append("Host: ").append(host_value).append("\r\n");
  if (!user_id.empty() || !password.empty()) {
    std::string credentials;
    credentials.append(user_id).append(":").append(password);
    request.append("Authorization: Basic ").append(EncodeBase64(credentials)).append("\r\n");
  }
  request.append("Accept: ").append(accept).append("\r\n");
  request.append("User-Agent: ").append(http_text::kAgent).append("\r\n");
  request.append("\r\n");
  return request;
}

std::string BuildTunnelRequest(std::string_view authority, std::string_view proxy_login) {
  std::string request;
  request.append("CONNECT ").append(authority).append(" HTTP/1.0\r\n");
  request.append("Host: ").append(authority).append("\r\n");
  if (!proxy_login.empty())
    request.append("Proxy-Authorization: Basic ").append(EncodeBase64(proxy_login)).append("\r\n");
  request.append("User-Agent: ").append(http_text::kAgent).append("\r\n");
  request.append("\r\n");
  return request;
}

std::optional<std::string> TunnelRefusal(std::string_view answer, bool is_get) {
  if (answer.empty()) return std::string(http_text::kCouldNotRetrieve);
  // Only its first line counts: the answer is the proxy's, not a response
  // header, and a reason phrase is not needed.
  std::string_view line = answer.substr(0, answer.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  const std::size_t space = line.find(' ');
  const std::int64_t code =
      space == std::string_view::npos ? 0 : DecimalValue(line.substr(space + 1, 4));
  if (line.starts_with("HTTP/") && code >= 200 && code <= 299) return std::nullopt;
  return std::string(is_get ? "**** Error - " : "*** Error - ").append(line);
}

std::string LastModifiedLine(std::string_view header) {
  return NamedLine(header, "LAST-MODIFIED: ");
}

std::string ContentTypeLine(std::string_view header) { return NamedLine(header, "CONTENT-TYPE: "); }

std::optional<std::int64_t> ContentLength(std::string_view header) {
  constexpr std::string_view kName = "CONTENT-LENGTH:";
  const std::string upper = UpperCopy(header);
  std::size_t start = 0;
  // Steps from line to line, so the name matches only at the start of a line: "X-Content-Length:
  // 5" is passed over. A line feed at the very end leaves start at the size, where substr still
  // gives an empty view.
  while (!std::string_view(upper).substr(start).starts_with(kName)) {
    start = upper.find('\n', start);
    if (start == std::string::npos) return std::nullopt;
    ++start;
  }
  std::string_view value = std::string_view(header).substr(start + kName.size());
  value = value.substr(0, value.find_first_of("\r\n"));
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
  // 18 digits always fit; anything longer is no length a page can have.
  if (value.empty() || value.size() > 18 ||
      !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return DecimalValue(value);
}

std::string LocationUrl(std::string_view header) {
  const std::string upper = UpperCopy(header);
  const std::size_t start = upper.find("LOCATION: ");
  if (start == std::string::npos) return std::string();
  std::size_t end = upper.find('\n', start);
  if (end == std::string::npos) {
    end = upper.size();
  } else if (end > start && upper[end - 1] == '\r') {
    --end;
  }
  // Only an absolute address is returned; "Location: /new" gives an empty string. The test against
  // end keeps a match in a later header line from being taken.
  const std::size_t http = upper.find("HTTP", start);
  if (http == std::string::npos || http >= end) return std::string();
  return std::string(header.substr(http, end - http));
}

std::optional<std::int64_t> ReadStatusCode(std::string_view header) {
  // The code lies between the first two spaces: "HTTP/1.0 404 Not Found" gives 404. A header with
  // fewer than two spaces gives nullopt, but a field without digits gives 0.
  const std::size_t first = header.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = header.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  std::string_view field = header.substr(first + 1, second - first - 1);
  // Without a reason phrase the second space may lie in a later header line;
  // only the part on the status line is the code.
  field = field.substr(0, field.find_first_of("\r\n"));
  if (field.size() > kMaxStatusField) return std::nullopt;
  return DecimalValue(field);
}

// The parts are views into collected, so they are valid only while it lives unchanged; GetToFile
// copies the header before it empties the text.
SplitResponse SplitGetResponse(std::string_view collected) {
  SplitResponse split;
  if (!collected.starts_with("HTTP/")) {
    split.body = collected;
    return split;
  }
  split.has_status_line = true;
  const std::size_t end = HeaderEnd(collected);
  if (end == std::string_view::npos) {
    // The header has not ended yet. The status rules still need what came of it, and the same
    // bytes must not be lost from the output, so both parts hold the whole text.
    split.header = collected;
    split.body = collected;
  } else {
    split.header = collected.substr(0, end);
    split.body = collected.substr(end + (collected.substr(end).starts_with("\r\n") ? 4 : 2));
  }
  return split;
}

std::size_t HeaderEnd(std::string_view text) {
  const std::size_t lf = text.find("\n\n");
  const std::size_t crlf = text.find("\r\n\r\n");
  // npos is the largest size_t, so min picks the earlier end that exists, and npos only when
  // neither does.
  return std::min(lf, crlf);
}

// An empty result lets the request go on. The order of the tests matters: the worker's direct
// moves come first, so the 302 rule further down serves page fetches and workers behind a proxy.
StatusDecision ApplyStatusRules(std::string_view header, const StatusContext& context) {
  StatusDecision decision;
  const std::optional<std::int64_t> code = ReadStatusCode(header);
  if (!code) return decision;
  const bool worker = context.profile == HttpProfile::Worker;

  if (worker && !context.through_proxy && (*code == 301 || *code == 302)) {
    // The worker does not follow the move, but names where the page went so
    // the user can take it over with one edit. A Location holding control
    // bytes is not shown.
    decision.result = std::string(http_text::kMoved);
    decision.new_location = LocationUrl(header);
    if (!IsSafeRequestText(decision.new_location)) decision.new_location.clear();
    if (!decision.new_location.empty())
      decision.result->append(http_text::kNewLocation).append(decision.new_location);
    return decision;
  }
  if (*code >= 400) {
    const std::string_view status_line = StatusLine(header);
    if (*code == 401) {
      decision.not_found = !worker;
      decision.result = std::string(http_text::kLoginRequired);
      if (context.is_get) decision.result->append(" - ").append(status_line);
    } else {
      decision.not_found = worker && *code == 404;
      // The star count decides the class in ClassifyFetchText: the same 500 is a permanent failure
      // for a GET and an ordinary one for a HEAD.
      decision.result = std::string(context.is_get ? "**** Error - " : "*** Error - ");
      decision.result->append(status_line);
    }
    return decision;
  }
  if (context.is_get && *code == 302) {
    decision.new_location = LocationUrl(header);
    decision.result = decision.new_location.empty() ? "**** Error - " + std::string(header)
                                                    : "*** Reference - " + decision.new_location;
    return decision;
  }
  // Only a page-fetch HEAD through a proxy goes unchecked.
  const bool check_type = context.is_get || worker || !context.through_proxy;
  if (check_type) {
    const std::string type = LowerCopy(ContentTypeLine(header));
    // A missing Content-Type passes. The test looks for the type within the line, so "text/html;
    // charset=utf-8" passes too, and "image/png" fails.
    if (!type.empty() && type.find("text/html") == std::string::npos &&
        type.find("text/plain") == std::string::npos) {
      decision.result = "**** Error - " + type + " is not supported";
    }
  }
  return decision;
}

}  // namespace tl
