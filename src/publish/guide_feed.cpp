/*
 * Builds the Atom document as one string in memory: it sorts its own copy of the entries, writes
 * the feed's head and then a block for each entry. Titles, links, summaries and ids pass through
 * Xml, and times through Rfc3339, before they are joined in.
 */
#include "publish/guide_feed.h"

#include <algorithm>

namespace tl {

namespace {

// Works byte by byte; the cast to unsigned keeps UTF-8 bytes from 0x80 up from counting as control
// characters.
std::string Xml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters other than tab and line breaks are not XML.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        out += c;
    }
  }
  return out;
}

std::string Rfc3339(std::time_t t) {
  std::tm utc{};
  gmtime_r(&t, &utc);
  // A four-digit year gives 20 characters, as in "1970-01-01T00:00:00Z" for 0.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

std::string AtomFeed(std::vector<FeedEntry> entries, const std::string& feed_id, std::time_t now) {
  // Newest first; entries with equal times keep the caller's order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const FeedEntry& a, const FeedEntry& b) { return a.updated > b.updated; });
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
      "<title>Channel Guide updates</title>\n"
      "<id>" +
      Xml(feed_id) +
      "</id>\n"
      "<updated>" +
      Rfc3339(now) +
      "</updated>\n"
      "<author><name>Tidelantern</name></author>\n"
      "<link rel=\"alternate\" type=\"text/html\" href=\"Ch_Guide.htm\"/>\n";
  for (const auto& e : entries) {
    out += "<entry>\n<title>" + Xml(e.title) + "</title>\n";
    // The time is part of the id, so a later update of the same item is a new entry: "g", 7 and
    // 100 give "g:7:100".
    out += "<id>" + Xml(feed_id + ":" + std::to_string(e.id) + ":" + std::to_string(e.updated)) +
           "</id>\n";
    out += "<updated>" + Rfc3339(e.updated) + "</updated>\n";
    out += "<link rel=\"alternate\" type=\"text/html\" href=\"" + Xml(e.link) + "\"/>\n";
    if (!e.summary.empty()) out += "<summary>" + Xml(e.summary) + "</summary>\n";
    out += "</entry>\n";
  }
  out += "</feed>\n";
  return out;
}

}  // namespace tl
