/*
 * Finds link and image values inside a tag and resolves link targets against a base directory. The
 * two Find functions answer offsets rather than text, so a caller that searched a lower-cased copy
 * can cut the value from the page's own spelling. MakeAbsoluteLink then strips spaces, drops
 * targets not worth following, climbs the base for leading "../" parts and joins the rest
 * according to how it begins.
 */
#include "analysis/page_links.h"

#include "analysis/text_util.h"

namespace tl {

namespace {

constexpr auto npos = std::string_view::npos;

// From `at`, past spaces, the attribute value: up to its closing quote (or
// ">") when quoted, else up to white space or ">".
ValueSpan ValueFrom(std::string_view tag, std::size_t at) {
  while (at < tag.size() && tag[at] == ' ') ++at;
  std::size_t end = at;
  if (at < tag.size() && (tag[at] == '"' || tag[at] == '\'')) {
    const char quote = tag[at];
    end = ++at;
    while (end < tag.size() && tag[end] != quote && tag[end] != '>') ++end;
  } else {
    while (end < tag.size() && tag[end] != '"' && tag[end] != '>' && !IsSpaceChar(tag[end])) ++end;
  }
  return {at, end - at};
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != npos; }

}  // namespace

std::optional<ValueSpan> FindLinkTarget(std::string_view tag) {
  if (Contains(tag, "href=\"#") || Contains(tag, "href=#") || Contains(tag, "name=\""))
    return std::nullopt;
  const std::size_t href = tag.find("href");
  // Unlike nullopt, an empty span still counts as a target; MakeAbsoluteLink turns it down for
  // being empty.
  if (href == npos) return ValueSpan{tag.size(), 0};
  std::size_t at = href;
  while (at < tag.size() && tag[at] != '=' && tag[at] != '>') ++at;
  if (at >= tag.size() || tag[at] == '>') return ValueSpan{at, 0};
  return ValueFrom(tag, at + 1);
}

std::optional<ValueSpan> FindImageName(std::string_view tag) {
  const std::size_t src = tag.find("src=\"");
  if (src == npos) return std::nullopt;
  // src + 4 is the opening quote itself, so ValueFrom takes the value as quoted and keeps spaces
  // inside it.
  return ValueFrom(tag, src + 4);
}

std::optional<std::string> MakeAbsoluteLink(std::string_view raw_target, std::string_view base) {
  std::string target;
  target.reserve(raw_target.size() + 1);
  for (char c : raw_target)
    if (c != ' ') target.push_back(c);
  // No target, or only a place in this same page: nothing to follow.
  if (target.empty() || target.front() == '#') return std::nullopt;

  const std::size_t slashes = target.find("//");
  // "//host" becomes "//host/", which also lets it pass as a page below.
  if (slashes != npos && target.find('/', slashes + 2) == npos) target.push_back('/');

  const std::string lowered = LowerAsciiCopy(target);
  const bool names_page = Contains(lowered, ".htm") || Contains(lowered, ".txt") ||
                          Contains(lowered, ".text") || lowered.back() == '/';
  // Failing the test is not enough to be dropped: "page.php" goes on, while "plan.map" and
  // "mailto:x" end here.
  if (!names_page) {
    if (Contains(lowered, ".map")) return std::nullopt;
    if (Contains(lowered, ":") && !Contains(lowered, "/")) return std::nullopt;
  }

  std::string working_base(base);
  std::string_view rest = target;
  while (rest.starts_with("../")) {
    // Drop the last directory: keep up to the second-to-last "/".
    if (working_base.size() < 2) break;
    // The search starts before the closing "/": base "//h/a/b/" is cut to "//h/a/". From "//h/"
    // only "//" would be left, so the climb stops there.
    const std::size_t last = working_base.rfind('/', working_base.size() - 2);
    if (last == npos) break;
    const std::string_view shorter = std::string_view(working_base).substr(0, last + 1);
    if (shorter.ends_with("//")) break;  // never climb above the host
    working_base.resize(last + 1);
    rest.remove_prefix(3);
  }

  std::string absolute;
  const std::string lowered_rest = LowerAsciiCopy(rest);
  const std::size_t scheme_end = lowered_rest.find("://");
  if (Contains(lowered_rest, "http://") || Contains(lowered_rest, "https://")) {
    absolute = rest;
  } else if (scheme_end != npos && scheme_end > 0 &&
             lowered_rest.find_first_not_of("abcdefghijklmnopqrstuvwxyz+-.") >= scheme_end) {
    // Another scheme (a file server, mail): nothing we can monitor.
    return std::nullopt;
  } else if (rest.starts_with("//")) {
    // A location that keeps the scheme of the page it is on.
    absolute = LowerAsciiCopy(base.substr(0, 6)) == "https:" ? "https:" : "http:";
    absolute.append(rest);
  } else if (rest.starts_with("/")) {
    // Just the scheme and host are kept: base "//h/a/" with "/b.htm" gives "//h/b.htm".
    const std::size_t scheme = working_base.find("//");
    const std::size_t host_end = scheme == npos ? npos : working_base.find('/', scheme + 2);
    absolute = host_end == npos ? working_base : working_base.substr(0, host_end);
    absolute.append(rest);
  } else {
    if (rest.starts_with("./")) rest.remove_prefix(2);
    // Plain joining relies on the base ending in "/".
    absolute = working_base;
    absolute.append(rest);
  }
  // Cut after joining, so links to different places in one page give the same location.
  const std::size_t fragment = absolute.find('#');
  if (fragment != npos) absolute.resize(fragment);
  return absolute;
}

}  // namespace tl
