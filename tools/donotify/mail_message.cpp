/*
 * Turns a mail's fields into message text and hands it to an SMTP server through libcurl. The
 * parsing functions split typed text into display names and addresses, the header functions make
 * those fit for header lines, and BuildMessage joins headers and body. SendMail then builds the
 * message, lets curl pull it piece by piece through ReadMessage, and collects the server's last
 * reply through KeepServerReply. Its result is an empty string on success and the reason
 * otherwise.
 */
#include "mail_message.h"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace donotify {

namespace {

constexpr std::size_t kEncodedChunkBytes = 45;  // 60 characters of base64 per word

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Control characters, tabs included, count as not plain, so HeaderText encodes text that holds
// them.
bool PlainAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

// A line break inside a value would end its header early and turn the rest into another header or
// body text.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

std::string Base64(std::string_view bytes) {
  // The length sodium gives includes the terminating NUL: 45 bytes need 60 characters plus 1. The
  // resize below drops that NUL, which would otherwise end up inside the header.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// The length of the longest prefix of `text` of at most `limit` bytes that
// ends on a character boundary.
std::size_t CharacterCut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // Steps back while the byte at the cut is a UTF-8 continuation byte. With limit 45 and a
  // three-byte character starting at 44, byte 45 is a continuation, so the cut becomes 44 and the
  // character moves whole to the next piece.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // A run of continuation bytes alone would give 0, and the loop in HeaderText would never
  // advance; cutting at the limit keeps it moving.
  return cut == 0 ? limit : cut;
}

std::string DateHeader(std::time_t date) {
  // Day and month names are fixed English, as the mail date format requires, whatever the locale.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  localtime_r(&date, &local);
  // tm_gmtoff is in seconds, the offset in minutes. The sign is printed apart from the absolute
  // value: -12600 s is -210 minutes and prints as "-0330".
  const long offset = local.tm_gmtoff / 60;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                kDays[local.tm_wday], local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900,
                local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+',
                std::labs(offset) / 60, std::labs(offset) % 60);
  return text;
}

// Brings CR, LF and CRLF alike to CRLF, the line ending mail uses, and ends the text with one.
// "a\rb\n" becomes "a\r\nb\r\n"; an empty body becomes a single CRLF.
std::string CrLfLines(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // The LF of a CRLF pair is skipped, or the pair would count as two line ends.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  if (!out.ends_with("\r\n")) out += "\r\n";
  return out;
}

}  // namespace

// Accepts three shapes: a display name with the address in angle brackets, a bare address, or a
// bare name. Text without brackets is an address only if it has an "@" and no space; otherwise it
// becomes the display name and the address stays empty, which callers test for.
MailAddress ParseMailAddress(const std::string& text) {
  const std::string value = Trim(OneLine(text));
  const auto open = value.rfind('<');
  const auto close = value.rfind('>');
  if (open != std::string::npos && close != std::string::npos && close > open) {
    std::string display = Trim(value.substr(0, open));
    if (display.size() >= 2 && display.front() == '"' && display.back() == '"')
      display = display.substr(1, display.size() - 2);
    return {display, Trim(value.substr(open + 1, close - open - 1))};
  }
  if (value.find('@') != std::string::npos && value.find(' ') == std::string::npos)
    return {"", value};
  return {value, ""};
}

std::vector<MailAddress> ParseRecipients(const std::string& text) {
  std::vector<MailAddress> out;
  std::size_t start = 0;
  // The bound includes size() so that a trailing separator yields one last empty piece, which
  // substr permits. Pieces without an address, such as the middle of "a@b;;c@d", are dropped.
  while (start <= text.size()) {
    const auto end = text.find_first_of(",;", start);
    MailAddress address = ParseMailAddress(text.substr(start, end - start));
    if (!address.address.empty()) out.push_back(std::move(address));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::string HeaderText(const std::string& text) {
  const std::string line = OneLine(text);
  if (PlainAscii(line)) return line;
  std::string out;
  std::string_view rest = line;
  while (!rest.empty()) {
    const std::size_t cut = CharacterCut(rest, kEncodedChunkBytes);
    // Each encoded word is 10 + 60 + 2 = 72 characters at most, under the 75 the mail standard
    // allows. The words go on folded lines; decoders ignore the white space between them, so the
    // text joins up again without gaps.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(rest.substr(0, cut)) + "?=";
    rest.remove_prefix(cut);
  }
  return out;
}

std::string HeaderAddress(const MailAddress& address) {
  if (address.display.empty()) return "<" + address.address + ">";
  std::string display;
  if (PlainAscii(address.display)) {
    display = "\"";
    for (char c : address.display) {
      // Inside a quoted string a quote or backslash needs a backslash before it, or it would end
      // the name early or alter the next character.
      if (c == '"' || c == '\\') display += '\\';
      display += c;
    }
    display += '"';
  } else {
    display = HeaderText(address.display);
  }
  return display + " <" + address.address + ">";
}

std::string BuildMessage(const MailContent& mail) {
  std::string to;
  for (const auto& address : mail.to) {
    // Puts each further recipient on a folded line; the leading space marks it as a continuation
    // of the To header.
    if (!to.empty()) to += ",\r\n ";
    to += HeaderAddress(address);
  }
  std::string message;
  message += "Date: " + DateHeader(mail.date) + "\r\n";
  message += "From: " + HeaderAddress(mail.from) + "\r\n";
  message += "To: " + to + "\r\n";
  message += "Subject: " + HeaderText(mail.subject) + "\r\n";
  message += "Message-ID: <" + mail.message_id + ">\r\n";
  message += "MIME-Version: 1.0\r\n";
  message += "Content-Type: text/plain; charset=UTF-8\r\n";
  message += "Content-Transfer-Encoding: 8bit\r\n";
  // The empty line ends the headers, so every header has to be added before it.
  message += "\r\n";
  message += CrLfLines(mail.body);
  return message;
}

MailAddress SenderFor(const std::string& sender_name, const std::vector<MailAddress>& to) {
  MailAddress sender = ParseMailAddress(sender_name);
  // A sender given only as a name keeps that name and borrows the first recipient's address. With
  // no recipients the address stays empty, which SendMail refuses.
  if (sender.address.empty() && !to.empty()) sender.address = to.front().address;
  return sender;
}

std::string SmtpUrl(const std::string& server) {
  std::string host = Trim(server);
  if (host.starts_with('[')) {
    if (host.find("]:") == std::string::npos) host += ":25";
  } else if (std::count(host.begin(), host.end(), ':') > 1) {
    host = "[" + host + "]:25";
  } else if (host.find(':') == std::string::npos) {
    host += ":25";
  }
  return "smtp://" + host;
}

namespace {

struct Upload {
  std::string_view rest;
};

size_t ReadMessage(char* buffer, size_t size, size_t count, void* data) {
  auto* upload = static_cast<Upload*>(data);
  // Copies no more than curl's buffer holds and moves the view on. Once the view is empty this
  // returns 0, which tells curl that the message is complete.
  const std::size_t n = std::min(size * count, upload->rest.size());
  std::memcpy(buffer, upload->rest.data(), n);
  upload->rest.remove_prefix(n);
  return n;
}

// Keeps the server's last reply line for the failure text.
int KeepServerReply(CURL*, curl_infotype type, char* data, size_t size, void* last) {
  // The data has no terminating NUL, hence the explicit size. Blank lines are passed over so that
  // they don't replace the last real reply.
  if (type == CURLINFO_HEADER_IN) {
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) *static_cast<std::string*>(last) = line;
  }
  return 0;
}

}  // namespace

std::string SendMail(const SmtpServer& server, const MailContent& mail) {
  if (mail.to.empty()) return "no recipient address";
  if (mail.from.address.empty()) return "no sender address";
  CURL* curl = curl_easy_init();
  if (!curl) return "the mail library could not start";
  const std::string message = BuildMessage(mail);
  // The upload only views message, so message must stay alive and unchanged until the transfer
  // ends.
  Upload upload{message};
  std::string last_reply;
  char error[CURL_ERROR_SIZE] = "";
  curl_slist* recipients = nullptr;
  for (const auto& address : mail.to)
    recipients = curl_slist_append(recipients, ("<" + address.address + ">").c_str());
  const std::string url = SmtpUrl(server.server);
  const std::string from = "<" + mail.from.address + ">";

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadMessage);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  // With a login, TLS is mandatory, so the password does not cross an unencrypted connection.
  // Without one, TLS is used if the server offers it and plain SMTP otherwise.
  curl_easy_setopt(curl, CURLOPT_USE_SSL,
                   static_cast<long>(server.login.empty() ? CURLUSESSL_TRY : CURLUSESSL_ALL));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!server.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, server.ca_file.c_str());
  if (!server.login.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, server.login.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, server.password.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 300L);
  // Keeps curl from using signals for its timeouts, which matters in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  // curl calls the debug function only in verbose mode; KeepServerReply then takes the place of
  // the usual trace on stderr.
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, KeepServerReply);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &last_reply);

  const CURLcode code = curl_easy_perform(curl);
  // curl does not copy the recipient list, so it can be freed only after the transfer.
  curl_slist_free_all(recipients);
  curl_easy_cleanup(curl);
  if (code == CURLE_OK) return "";
  // The buffer starts out empty, so an empty one means curl wrote no detail and the general text
  // for the code is used.
  std::string why = *error ? error : curl_easy_strerror(code);
  // Only a 4xx or 5xx reply is a refusal that explains the failure. After a dropped connection the
  // last reply may be a 250, which would mislead.
  if (!last_reply.empty() && (last_reply[0] == '4' || last_reply[0] == '5'))
    why += " (server: " + last_reply + ")";
  return why;
}

}  // namespace donotify
