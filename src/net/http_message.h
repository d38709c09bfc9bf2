// The text side of the HTTP client: splitting a location, building the
// request, Base64, reading header lines and applying the status rules to a
// received response. Pure functions on byte strings, no sockets, so the
// hostile-input paths can be fuzzed and tested without a server.
//
// Threads: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tl {

// The two forms of the client; see the decisions in http_client.h.
enum class HttpProfile { Worker, PageFetch };

// Status lines. A result is a failure exactly when it begins with "*** " or
// "**** ".
namespace http_text {
inline constexpr std::string_view kInvalidUrlPermanent =
    "**** Error - Invalid URL was Submitted, Please Edit the Location in Item Properties";
inline constexpr std::string_view kInvalidUrl =
    "*** Error - Invalid URL was Submitted, Please Edit the Location in Item Properties";
inline constexpr std::string_view kCouldNotRetrieve =
    "*** Error - Could not Complete Connection to Retrieve Selected Information";
inline constexpr std::string_view kCouldNotSend =
    "*** Error - Could not Complete Connection to Send Information";
inline constexpr std::string_view kInterrupted = "*** Operation Interrupted by User";
inline constexpr std::string_view kMoved = "*** Error - Channel has been moved.";
inline constexpr std::string_view kNewLocation = " New location: ";
inline constexpr std::string_view kSecureFailed = "*** Error - Secure connection failed: ";
inline constexpr std::string_view kLoginRequired =
    "*** UserID and Password required for this Channel";
inline constexpr std::string_view kUnableToCreate = "*** Error - Unable to Create: ";
inline constexpr std::string_view kUnableToSave = "*** Error - Unable to Save: ";
inline constexpr std::string_view kTimedOutMidway =
    "*** Error - Connection Timed Out before the Page was Complete";
inline constexpr std::string_view kHeaderTooLong = "*** Error - Response Header Longer than 64 KiB";
inline constexpr std::string_view kAgent = "Marrowvane t.3.1";
}  // namespace http_text

bool IsHttpFailure(std::string_view result);

// The failure texts of a bounded transfer, all retried like other failures:
// the request took longer than `limit_ms` ("... 300 Seconds", "... 0.5
// Seconds"); the body grew past `limit_bytes` ("... 64 MB" for whole MB,
// else "... 10000 Bytes"); the peer closed after `received` of the
// `announced` Content-Length bytes.
std::string TimeLimitText(std::int64_t limit_ms);
std::string SizeLimitText(std::int64_t limit_bytes);
std::string ShortBodyText(std::int64_t received, std::int64_t announced);

// How a caller goes on after a request, read from the leading words of the
// result text in this order: "**** Error -", "*** Error -", "*** UserID and
// Password", "*** Operation Interrupted", "*** Reference - "; anything else
// is a success.
enum class FetchOutcome {
  kSuccess,
  kPermanentFailure,  // repeating the request will not cure it
  kFailure,           // worth another attempt
  kLoginRequired,
  kInterrupted,  // the user asked to stop
  kReference,    // moved: the rest of the text is the new location
};
FetchOutcome ClassifyFetchText(std::string_view text);

// The split form of a location.
struct UrlParts {
  std::string Scheme;  // everything up to and including the first "//"
  std::string Host;    // host name, dotted or [bracketed IPv6] address, user information included
  std::int32_t Port = 80;  // 443 for "https://"
  std::string Path = "/";  // without any "#" fragment

  bool operator==(const UrlParts&) const = default;
};

// True for a location to be requested over TLS: its scheme is "https://" in
// any letter case.
bool IsSecureScheme(std::string_view scheme);

// Any text with a host part is requested: over TLS for "https://", over
// plain HTTP for every other scheme or none. The port follows the first ":"
// of the host part, or the "]" of a bracketed IPv6 address.
UrlParts SplitLocation(std::string_view location);

// The decimal value at the start of `text` (blanks, a sign, digits), 0 when
// there is none; saturates instead of overflowing.
std::int64_t DecimalValue(std::string_view text);

// The host without user information: everything up to and including the
// last "@" is dropped. An IPv6 address keeps its brackets.
std::string_view ResolvableName(std::string_view host);

// The name handed to the resolver and checked against a certificate: the
// resolvable name without the brackets of an IPv6 address.
std::string_view AddressName(std::string_view host);

// The value of the Host line (and the target of a tunnel): the resolvable
// host, with ":port" unless the port is the scheme's own (443 for https,
// else 80).
std::string HostLineValue(const UrlParts& parts);

// True when `text` holds no byte that could end or split a request line
// (control bytes and DEL). A location that fails this is refused, so a
// Location header or a collected link cannot inject request lines.
bool IsSafeRequestText(std::string_view text);

// RFC 2045 Base64 as one line, any length.
std::string EncodeBase64(std::string_view text);

// The request text, each line ended by CR LF: the request line, "Host:",
// "Authorization: Basic" when either credential is not empty, "Accept:",
// "User-Agent:" and the empty line.
std::string BuildRequest(std::string_view method, std::string_view target,
                         std::string_view host_value, std::string_view user_id,
                         std::string_view password, std::string_view accept);

// Header readers, all matching on an upper-cased copy of the header.
// "LAST-MODIFIED: ..." upper-cased, up to the first CR after the name (the
// first LF when there is no CR) or the end; "" when absent.
std::string LastModifiedLine(std::string_view header);
// The same for "CONTENT-TYPE: ".
std::string ContentTypeLine(std::string_view header);
// The value of the first "Content-Length:" header line (the name at the
// start of a line, any letter case): nullopt when there is none or its
// value is not a plain decimal number.
std::optional<std::int64_t> ContentLength(std::string_view header);
// The absolute location of a "Location:" line as received, from "http" to
// the end of the line; "" when the line is absent or holds no "HTTP".
std::string LocationUrl(std::string_view header);

// The CONNECT request that opens a tunnel through a proxy to `authority`
// ("host:port"), with "Proxy-Authorization: Basic" when `proxy_login` (the
// user information of the proxy's name) is not empty.
std::string BuildTunnelRequest(std::string_view authority, std::string_view proxy_login);

// The proxy's answer to CONNECT, up to the empty line: nullopt when the
// tunnel is open (a 2xx status), else the failure text with the answer's
// status line ("**** Error - " for a GET, "*** Error - " for a HEAD) or the
// could-not-retrieve text when nothing came back.
std::optional<std::string> TunnelRefusal(std::string_view answer, bool is_get);

// The status code: the number in the field between the first and the
// second space of the header. nullopt when no status rule can apply: no
// second space, or a field whose part on the status line is longer than 15
// characters (not a number).
std::optional<std::int64_t> ReadStatusCode(std::string_view header);

// A GET response split into header and body as the client does it: with a
// leading "HTTP/" the header ends at the earlier of the first "\n\n" and the
// first "\r\n\r\n" (both parts being the whole text when neither occurs);
// without it the header is "" and everything is body.
struct SplitResponse {
  std::string_view header;
  std::string_view body;
  bool has_status_line = false;
};
SplitResponse SplitGetResponse(std::string_view collected);

// Where the header of `text` ends: the position of the earlier of the first
// "\n\n" and the first "\r\n\r\n", npos when neither occurs.
std::size_t HeaderEnd(std::string_view text);

// What the status rules decide for one response.
struct StatusDecision {
  std::optional<std::string> result;  // set: end the request with this text
  std::string new_location;           // the absolute Location of a move
  bool not_found = false;             // the item's PageFound is to be cleared
};

struct StatusContext {
  bool is_get = true;
  HttpProfile profile = HttpProfile::Worker;
  bool through_proxy = false;
};

// Applies the status rules and the Content-Type check to a response header
// (for HEAD, the whole received text).
StatusDecision ApplyStatusRules(std::string_view header, const StatusContext& context);

}  // namespace tl
