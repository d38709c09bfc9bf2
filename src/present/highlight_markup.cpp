/*
 * Turns an item's presentation fields into flags and builds from them the text that goes before
 * and after a highlighted block. TableStart opens a font element exactly when CloseSuffix answers
 * its end tag, so both need the same style and the same deleted value. TableEnd takes that suffix
 * as plain text.
 */
#include "present/highlight_markup.h"

namespace tl {

Presentation PresentationOf(const ProfileValues& item) {
  Presentation style;
  style.new_border = item.NewBorder != 0;
  style.new_background = item.NewBackground != 0;
  style.new_emphasis = item.NewEmphasis != 0;
  style.deleted_border = item.DeletedBorder != 0;
  style.deleted_background = item.DeletedBackground != 0;
  style.deleted_strikeout = item.DeletedStrikeout != 0;
  return style;
}

std::string TableStart(const Presentation& style, bool deleted) {
  const bool background = deleted ? style.deleted_background : style.new_background;
  const bool border = deleted ? style.deleted_border : style.new_border;
  const bool emphasis = deleted ? style.deleted_strikeout : style.new_emphasis;
  std::string line = "<table ";
  if (background) line += deleted ? "bgcolor=\"#CCFFFF\"" : "bgcolor=\"#FFFFCC\"";
  line += " border=";
  // Both branches are characters, so one digit is appended: 2 for a bordered new block, 1 for a
  // bordered deleted one.
  line += border ? (deleted ? '1' : '2') : '0';
  line += ">";
  if (background) line += "<font color=#000000>";
  line += "<tr><td>";
  if (emphasis) line += deleted ? "<STRIKE>" : "<STRONG>";
  line += "\n";
  return line;
}

std::string CloseSuffix(const Presentation& style, bool deleted) {
  return (deleted ? style.deleted_background : style.new_background) ? "</font>" : "";
}

std::string TableEnd(const std::string& close_suffix) {
  return "</td></tr>" + close_suffix + "</table>\n";
}

}  // namespace tl
