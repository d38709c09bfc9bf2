// The checks the Setup sheet runs when the user leaves a page. Each answers
// the message to show, or nothing. After a blocking message the page stays
// open; after the restart notice the page may be left.
//
// Threads: pure functions, callable from any thread.
#pragma once

#include <optional>
#include <string>

#include "settings/settings.h"

namespace tl {

struct PageNotice {
  std::string text;
  bool may_leave = false;  // true for the restart notice
};

// "You will have to restart " + app_title + "\n\rfor these changes to take effect."
std::string RestartNotice(const std::string& app_title);

// An empty Installation or Working Directory blocks; a changed one (compared
// with the values the page was opened with) gives the restart notice.
std::optional<PageNotice> CheckGeneralPage(const GeneralSettings& edited,
                                           const GeneralSettings& opened,
                                           const std::string& app_title);

// An external browser needs its program path.
std::optional<PageNotice> CheckBrowserPage(const BrowserSettings& edited);

// A changed "Simultaneous Channel Updates" or "Try" count gives the restart
// notice.
std::optional<PageNotice> CheckMonitorPage(const MonitorSettings& edited,
                                           const MonitorSettings& opened,
                                           const std::string& app_title);

// The three E-mail values are all empty or all filled.
std::optional<PageNotice> CheckEmailPage(const EmailSettings& edited);

// The "Publish Folder:" directory must not be the templates' directory
// `publish_dir` (the installation directory's "Publish/"): publishing there
// would overwrite the templates. Compared case-sensitively, as the directory
// would be stored.
std::optional<PageNotice> CheckPublishPage(const PublishSettings& edited,
                                           const std::string& publish_dir);

}  // namespace tl
