#include "analysis/html_tags.h"

#include <algorithm>
#include <array>

namespace tl {

namespace {

constexpr std::array<std::string_view, 33> kInlineTags = {
    "<b",   "</b",     "<i",       "</i",     "<u",       "</u",  "<tt",   "</tt",   "<em",
    "</em", "<strong", "</strong", "<strike", "</strike", "<big", "</big", "<small", "</small",
    "<sub", "</sub",   "<sup",     "</sup",   "<img",     "<a",   "</a",   "<area",  "</area",
    "<!--", "<!-",     "<font",    "</font",  "<dt",      "<dd"};

constexpr std::array<std::string_view, 21> kHeadTags = {
    "<!doctype", "<html", "<head",     "</head",     "<title",  "</title",   "<isindex",
    "<base",     "<meta", "<style",    "</style",    "<script", "</script",  "<link",
    "<!-",       "<!--",  "<frameset", "</frameset", "<frame",  "<noframes", "</noframes"};

template <std::size_t N>
bool InList(const std::array<std::string_view, N>& list, std::string_view name) {
  if (name.size() > 10) return false;  // longer than every listed name
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

bool IsInlineTagName(std::string_view name) { return InList(kInlineTags, name); }

bool IsHeadTagName(std::string_view name) { return InList(kHeadTags, name); }

}  // namespace tl
