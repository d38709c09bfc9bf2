// The stored form of one version of a page (a version file), as written by
// PreparePage and read back by the version comparison and the highlight
// pages. Files are LF-only (never CR LF); page bytes are kept as retrieved.
//
// A version file holds, in this order:
//
// 1. The identifier list: "<!--", the block identifiers in page order
//    separated by ",", "-->", LF. Before the identifier with index 20, 40,
//    ... a LF follows the comma, so the list has lines of 20 identifiers.
//    With no identifiers it is "<!---->" LF. Readers stop at the first ">".
//
// 2. The banner comment:
//      LF
//      "<!- - - - - - Vantorell Tidelantern - - - - - -" LF
//      "      Name: " name LF          (the page title, else the item's Name)
//      "      Date: " date text LF     ("%Y/%m/%d - %I:%M %p", by the caller)
//      "  Location: " location LF
//      "  Keywords: " keywords LF      (only when the item has keywords)
//      "  % Change: " threshold LF     (only when not 0; printf "%-3d")
//      "-->" LF LF
//
// 3. "<BASE HREF=\"" base "\">" LF, the base being the location up to and
//    including its last "/" (a location that is only scheme and host gets a
//    "/" added first).
//
// 4. The prepared page: the page text as retrieved (letter case kept), in
//    which
//    - every block with an identifier N is framed as "<!--mV" N "-->" block
//      "<!--/mV" N "-->", the end marker being "<!--/mV" N "R-->" when a
//      keyword was found in the block. The tag that ends a block always
//      follows the end marker. Nothing else begins with "<!--mV" or
//      "<!--/mV".
//    - the header block (kHeaderFormat below) stands once, where the page
//      content begins. Its comments "<!--MvDate-->", "<!--/MvDate-->" and
//      "<!--Marrowvane End-->" are landmarks for the highlight pages.
//    - a frameset is commented out: "<!--" before the first "<frameset" tag,
//      "-->" right after the name of the matching "</frameset" tag, and the
//      name of a "<noframes" tag enclosed in "<!--" ... "-->", so the
//      no-frames content shows.
//    - a text file (".txt") is stored as its paragraphs, each enclosed in
//      "<pre>" ... "</pre>" unless it holds only line feeds.
//
// A block identifier is the block's checksum written in decimal: the signed
// 32-bit sum over the block's counted characters of (code - 32), with A-Z
// folded to lower case and every code taken as a signed byte. Which
// characters count (text, link targets, image names) is the item's change
// mask. Blocks whose sum is 0 or less have no identifier, no markers and no
// list entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

inline constexpr std::string_view kBlockStartPrefix = "<!--mV";
inline constexpr std::string_view kBlockEndPrefix = "<!--/mV";
inline constexpr std::string_view kDateStart = "<!--MvDate-->";
inline constexpr std::string_view kDateEnd = "<!--/MvDate-->";
inline constexpr std::string_view kHeaderEnd = "<!--Marrowvane End-->";

// printf-style, filled with the date text, the location and the link text.
inline constexpr const char* kHeaderFormat =
    "\n<!--Marrowvane Start-->\n<TABLE WIDTH=100%%><TR><TD></TD><TD ALIGN=RIGHT><!--MvDate--><FONT "
    "SIZE=-1>%s</FONT><!--/MvDate-->\n</TD></TR><TR><TD ALIGN=LEFT><B>Go to:  </B><A "
    "HREF=\"%s\">%s</A></TD>\n<!--Marrowvane NextChange--></TD><TR></TABLE><HR>\n<!--Marrowvane "
    "End-->\n\n";

void AppendHeaderBlock(std::string& to, std::string_view date, std::string_view location,
                       std::string_view link_text);

void AppendIdentifierList(std::string& to, const std::vector<std::int32_t>& identifiers);

struct BannerFields {
  std::string_view name;
  std::string_view date;
  std::string_view location;
  std::string_view keywords;  // empty: no Keywords line
  int change_threshold = 0;   // 0: no "% Change" line
};
void AppendBannerComment(std::string& to, const BannerFields& fields);

void AppendBaseLine(std::string& to, std::string_view base);

// The location up to and including its last "/"; a location of scheme and
// host alone ("http://host") gets the missing "/" first.
std::string BaseOf(std::string_view location);

}  // namespace tl
