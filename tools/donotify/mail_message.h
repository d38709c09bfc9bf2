// The e-mail that SENDMAILMESSAGE sends: its addresses and its text as it
// goes over SMTP (headers, a UTF-8 plain-text body, CR LF lines), and the
// sending itself over libcurl.
//
// Threads: the builders are pure; SendMail blocks and may run on any thread.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace donotify {

struct MailAddress {
  std::string display;  // may be empty
  std::string address;  // "user@host"
};

// "Name <user@host>", "user@host" or a plain name (then no address).
MailAddress ParseMailAddress(const std::string& text);

// The recipients of a "Mail To:" value: addresses separated by commas or
// semicolons; entries without an address are left out.
std::vector<MailAddress> ParseRecipients(const std::string& text);

// A header value as RFC 2047 encoded words when it is not plain ASCII;
// line breaks become blanks so no header can be added through it.
std::string HeaderText(const std::string& text);

// "Display <address>" in header form.
std::string HeaderAddress(const MailAddress& address);

struct MailContent {
  MailAddress from;
  std::vector<MailAddress> to;
  std::string subject;
  std::string body;
  std::time_t date = 0;
  std::string message_id;  // without the angle brackets
};

// The whole message with CR LF line ends.
std::string BuildMessage(const MailContent& mail);

// The sender of a mail: the "Your Name:" value when it holds an address,
// else the first recipient's address with that name as display name.
MailAddress SenderFor(const std::string& sender_name, const std::vector<MailAddress>& to);

struct SmtpServer {
  std::string server;  // "host[:port]", port 25 when absent
  std::string login;   // empty: no login
  std::string password;
  std::string ca_file;  // certificates to trust instead of the system's; may be empty
};

// "smtp://host:port" for a "host[:port]" value.
std::string SmtpUrl(const std::string& server);

// Sends the mail. Empty on success, otherwise why not (with the server's
// last answer when there was one). STARTTLS is used whenever the server
// offers it, and required when a login is given, so a password never goes
// over a plain connection; certificates are checked.
std::string SendMail(const SmtpServer& server, const MailContent& mail);

}  // namespace donotify
