// The markup that frames a highlighted block: a one-cell table in the new or
// the deleted style chosen on the item's Presentation page.
//
// Threads: pure functions, any thread.
#pragma once

#include <string>

#include "model/profile.h"

namespace tl {

struct Presentation {
  bool new_border = false;
  bool new_background = false;
  bool new_emphasis = false;
  bool deleted_border = false;
  bool deleted_background = false;
  bool deleted_strikeout = false;

  bool AnyNew() const { return new_border || new_background || new_emphasis; }
  bool AnyDeleted() const { return deleted_border || deleted_background || deleted_strikeout; }
};

Presentation PresentationOf(const ProfileValues& item);

// "<table %s border=%c>%s<tr><td>%s\n" filled for a new or a deleted block,
// e.g. <table bgcolor="#FFFFCC" border=2><font color=#000000><tr><td><STRONG>
std::string TableStart(const Presentation& style, bool deleted);
// "</font>" when the table's style has a background colour, else empty.
std::string CloseSuffix(const Presentation& style, bool deleted);
// "</td></tr>%s</table>\n" with the close suffix.
std::string TableEnd(const std::string& close_suffix);

}  // namespace tl
