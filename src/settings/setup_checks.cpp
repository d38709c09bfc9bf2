/*
 * Judges the values on a Setup page and answers with a notice, or with nothing when the page may
 * be left quietly. The functions share no state: they look at the edited values alone, or set them
 * against the values the page was opened with or the templates' directory. Where a page has both
 * kinds of notice, the blocking one is tested first. Directories are compared through
 * NormaliseDirectory, not as typed.
 */
#include "settings/setup_checks.h"

#include <filesystem>

#include "settings/setting_rules.h"

namespace tl {

namespace {

// A text of blanks names nothing and counts as empty.
bool IsEmptyText(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

PageNotice Blocking(std::string text) { return PageNotice{std::move(text), false}; }

}  // namespace

std::string RestartNotice(const std::string& app_title) {
  return "You will have to restart " + app_title + "\n\rfor these changes to take effect.";
}

std::optional<PageNotice> CheckGeneralPage(const GeneralSettings& edited,
                                           const GeneralSettings& opened,
                                           const std::string& app_title) {
  if (IsEmptyText(edited.installation_dir))
    return Blocking("Please specify the Installation Directory.");
  if (IsEmptyText(edited.working_dir)) return Blocking("Please specify the Working Directory.");
  // Both sides are normalised alike, so an edit that comes out as the text the page was opened
  // with asks for no restart. The empty checks must stay ahead of this, because this notice lets
  // the user leave the page.
  if (NormaliseDirectory(edited.installation_dir, TrailingBlanks::kAll) !=
          NormaliseDirectory(opened.installation_dir, TrailingBlanks::kAll) ||
      NormaliseDirectory(edited.working_dir, TrailingBlanks::kAll) !=
          NormaliseDirectory(opened.working_dir, TrailingBlanks::kAll))
    return PageNotice{RestartNotice(app_title), true};
  return std::nullopt;
}

std::optional<PageNotice> CheckBrowserPage(const BrowserSettings& edited) {
  if (edited.use_external_browser && IsEmptyText(edited.browser))
    return Blocking("The External Browser location must be specified.");
  return std::nullopt;
}

std::optional<PageNotice> CheckMonitorPage(const MonitorSettings& edited,
                                           const MonitorSettings& opened,
                                           const std::string& app_title) {
  // The workers take these when the monitor starts.
  if (edited.connections != opened.connections || edited.retries != opened.retries ||
      edited.max_linked_pages != opened.max_linked_pages)
    return PageNotice{RestartNotice(app_title), true};
  return std::nullopt;
}

std::optional<PageNotice> CheckEmailPage(const EmailSettings& edited) {
  // Each filled value adds 1. A user name and server with a blank recipient give 2 and block,
  // while 0 and 3 pass.
  int filled = !IsEmptyText(edited.user_name) + !IsEmptyText(edited.mail_server) +
               !IsEmptyText(edited.mail_to);
  if (filled != 0 && filled != 3) return Blocking("Please fill in all E-mail parameters");
  return std::nullopt;
}

std::optional<PageNotice> CheckPublishPage(const PublishSettings& edited,
                                           const std::string& publish_dir) {
  // Both sides as stored and without "." or ".." steps, so that a missing
  // final '/' or a detour does not slip past the comparison.
  std::string mapped = NormaliseDirectory(edited.publish_directory, TrailingBlanks::kOne);
  std::string templates = NormaliseDirectory(publish_dir, TrailingBlanks::kOne);
  // Two empty texts would compare equal, so an empty side ends the check without a notice.
  // lexically_normal works on the text alone and neither directory has to exist:
  // "/a/x/../Publish/" becomes "/a/Publish/".
  if (!mapped.empty() && !templates.empty() &&
      std::filesystem::path(mapped).lexically_normal() ==
          std::filesystem::path(templates).lexically_normal())
    return Blocking(
        "The Publish directory cannot be the same directory as \r\nthe Installation directory.");
  return std::nullopt;
}

}  // namespace tl
