// The File menu's exchange commands: "&Export ..." of the selection, and the
// Import sub-menu (Netscape bookmarks, an Internet Explorer Favorites folder,
// "Subject or Channel" from an export file, links from an HTML file). The
// file dialogs collect the path; the engine's import and export functions,
// the same the command line runs, do the rest and talk through the port.
//
// Threads: the GUI thread.
#pragma once

#include <QString>
#include <QStringList>
#include <string_view>

#include "app/command_table.h"
#include "app/dialog_commands.h"

namespace tl::app {

// Qt's name filters from a filter text of "Description|pattern|" pairs
// (empty fields are left out); the pattern "*.*" means every file, so it
// becomes "*".
QStringList NameFilters(std::string_view pairs);

void BindExchangeCommands(CommandSet& commands, const DialogCommandHost& host);

}  // namespace tl::app
