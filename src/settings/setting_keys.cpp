/*
 * Reads and writes one setting as text, given its section and key name. FindSettingKey turns the
 * names into an entry of the kKeys table; SettingText and SetSettingText pass that entry to Visit,
 * which hands the matching member of Settings by reference to a generic lambda. There the member's
 * type picks the conversion, and the entry's kind only sets directories apart from other strings.
 * Ranges are not checked here: ApplyReadingRules in settings_file.cpp brings a number such as
 * Connections within its limits when settings are read or saved.
 */
#include "settings/setting_keys.h"

#include <strings.h>

#include <array>
#include <charconv>
#include <cstring>

#include "settings/setting_rules.h"

namespace tl {

namespace {

// Each entry needs a matching line in Visit, spelt exactly alike, and its kind has to agree with
// the member's type there. "Password" occurs under Pager and Publish, so a key name is unique only
// together with its section.
constexpr std::array kKeys = {
    SettingKey{"General", "InstallationDir", SettingKind::kDirectory},
    SettingKey{"General", "WorkingDir", SettingKind::kDirectory},
    SettingKey{"General", "MinFreeDisk", SettingKind::kNumber},
    SettingKey{"General", "Window", SettingKind::kNumber},
    SettingKey{"ToolBar", "State", SettingKind::kNumber},
    SettingKey{"Browser", "Browser", SettingKind::kText},
    SettingKey{"Browser", "UseExternalBrowser", SettingKind::kFlag},
    SettingKey{"Browser", "MaxWebPageCache", SettingKind::kNumber},
    SettingKey{"Browser", "ImageCacheSize", SettingKind::kNumber},
    SettingKey{"Browser", "LoadImages", SettingKind::kFlag},
    SettingKey{"Monitor", "Retries", SettingKind::kNumber},
    SettingKey{"Monitor", "WarningCount", SettingKind::kNumber},
    SettingKey{"Monitor", "EnableMonitorOnStartup", SettingKind::kFlag},
    SettingKey{"Monitor", "Connections", SettingKind::kNumber},
    SettingKey{"Monitor", "ChunkPause", SettingKind::kNumber},
    SettingKey{"Monitor", "TransferTimeLimit", SettingKind::kNumber},
    SettingKey{"Monitor", "MaxPageSize", SettingKind::kNumber},
    SettingKey{"Presentation", "ShowDeletedText", SettingKind::kFlag},
    SettingKey{"Presentation", "ShowRelevantText", SettingKind::kFlag},
    SettingKey{"Presentation", "ViewPreference", SettingKind::kNumber},
    SettingKey{"E-Mail", "UserName", SettingKind::kText},
    SettingKey{"E-Mail", "MailServer", SettingKind::kText},
    SettingKey{"E-Mail", "MailTo", SettingKind::kText},
    SettingKey{"E-Mail", "SmtpLogin", SettingKind::kText},
    SettingKey{"E-Mail", "SmtpPassword", SettingKind::kPassword},
    SettingKey{"Pager", "Phone", SettingKind::kText},
    SettingKey{"Pager", "PagerID", SettingKind::kText},
    SettingKey{"Pager", "Password", SettingKind::kPassword},
    SettingKey{"Pager", "Script", SettingKind::kText},
    SettingKey{"Proxy", "ProxyServer", SettingKind::kText},
    SettingKey{"Proxy", "ProxyPort", SettingKind::kText},
    SettingKey{"Publish", "PublishDirectory", SettingKind::kDirectory},
    SettingKey{"Publish", "EnableAutomaticPublisher", SettingKind::kFlag},
    SettingKey{"Publish", "NotifyOnScreen", SettingKind::kFlag},
    SettingKey{"Publish", "NotifyE-Mail", SettingKind::kFlag},
    SettingKey{"Publish", "NotifyPager", SettingKind::kFlag},
    SettingKey{"Publish", "MarkPublishedWebPages", SettingKind::kFlag},
    SettingKey{"Publish", "PublishOnlyUpdates", SettingKind::kFlag},
    SettingKey{"Publish", "FTP Server", SettingKind::kText},
    SettingKey{"Publish", "Password", SettingKind::kPassword},
    SettingKey{"Publish", "User Name", SettingKind::kText},
    SettingKey{"Publish", "Uploading Directory", SettingKind::kText},
    SettingKey{"Publish", "Save Login", SettingKind::kFlag},
    SettingKey{"Publish", "CheckForFTPServer", SettingKind::kFlag},
    SettingKey{"Publish", "CheckForLocal", SettingKind::kFlag},
    SettingKey{"Publish", "PublishMessage", SettingKind::kText},
    SettingKey{"Publish", "DownloadImage", SettingKind::kFlag},
};

// Exact case is enough here because FindSettingKey returns the table's own spelling, whatever case
// the caller used.
bool Is(const SettingKey& key, const char* section, const char* name) {
  return std::strcmp(key.section, section) == 0 && std::strcmp(key.key, name) == 0;
}

// The member behind a key, visited with its type.
template <class F>
void Visit(Settings& s, const SettingKey& k, F&& f) {
  auto& g = s.general;
  auto& b = s.browser;
  auto& m = s.monitor;
  auto& p = s.presentation;
  auto& e = s.email;
  auto& pg = s.pager;
  auto& px = s.proxy;
  auto& pb = s.publish;
  // The first match passes its member to f and returns. A key that matches no line leaves f
  // uncalled: SettingText then gives an empty text and SetSettingText returns true with nothing
  // stored, so a new table entry and its line here belong in the same change.
  if (Is(k, "General", "InstallationDir")) return f(g.installation_dir);
  if (Is(k, "General", "WorkingDir")) return f(g.working_dir);
  if (Is(k, "General", "MinFreeDisk")) return f(g.min_free_disk);
  if (Is(k, "General", "Window")) return f(g.window);
  if (Is(k, "ToolBar", "State")) return f(s.toolbar.state);
  if (Is(k, "Browser", "Browser")) return f(b.browser);
  if (Is(k, "Browser", "UseExternalBrowser")) return f(b.use_external_browser);
  if (Is(k, "Browser", "MaxWebPageCache")) return f(b.max_web_page_cache);
  if (Is(k, "Browser", "ImageCacheSize")) return f(b.image_cache_size);
  if (Is(k, "Browser", "LoadImages")) return f(b.load_images);
  if (Is(k, "Monitor", "Retries")) return f(m.retries);
  if (Is(k, "Monitor", "WarningCount")) return f(m.warning_count);
  if (Is(k, "Monitor", "EnableMonitorOnStartup")) return f(m.enable_monitor_on_startup);
  if (Is(k, "Monitor", "Connections")) return f(m.connections);
  if (Is(k, "Monitor", "ChunkPause")) return f(m.chunk_pause_ms);
  if (Is(k, "Monitor", "TransferTimeLimit")) return f(m.transfer_time_limit);
  if (Is(k, "Monitor", "MaxPageSize")) return f(m.max_page_size);
  if (Is(k, "Presentation", "ShowDeletedText")) return f(p.show_deleted_text);
  if (Is(k, "Presentation", "ShowRelevantText")) return f(p.show_relevant_text);
  if (Is(k, "Presentation", "ViewPreference")) return f(p.view_preference);
  if (Is(k, "E-Mail", "UserName")) return f(e.user_name);
  if (Is(k, "E-Mail", "MailServer")) return f(e.mail_server);
  if (Is(k, "E-Mail", "MailTo")) return f(e.mail_to);
  if (Is(k, "E-Mail", "SmtpLogin")) return f(e.smtp_login);
  if (Is(k, "E-Mail", "SmtpPassword")) return f(e.smtp_password);
  if (Is(k, "Pager", "Phone")) return f(pg.phone);
  if (Is(k, "Pager", "PagerID")) return f(pg.pager_id);
  if (Is(k, "Pager", "Password")) return f(pg.password);
  if (Is(k, "Pager", "Script")) return f(pg.script);
  if (Is(k, "Proxy", "ProxyServer")) return f(px.proxy_server);
  if (Is(k, "Proxy", "ProxyPort")) return f(px.proxy_port);
  if (Is(k, "Publish", "PublishDirectory")) return f(pb.publish_directory);
  if (Is(k, "Publish", "EnableAutomaticPublisher")) return f(pb.enable_automatic_publisher);
  if (Is(k, "Publish", "NotifyOnScreen")) return f(pb.notify_on_screen);
  if (Is(k, "Publish", "NotifyE-Mail")) return f(pb.notify_email);
  if (Is(k, "Publish", "NotifyPager")) return f(pb.notify_pager);
  if (Is(k, "Publish", "MarkPublishedWebPages")) return f(pb.mark_published_web_pages);
  if (Is(k, "Publish", "PublishOnlyUpdates")) return f(pb.publish_only_updates);
  if (Is(k, "Publish", "FTP Server")) return f(pb.ftp_server);
  if (Is(k, "Publish", "Password")) return f(pb.password);
  if (Is(k, "Publish", "User Name")) return f(pb.user_name);
  if (Is(k, "Publish", "Uploading Directory")) return f(pb.uploading_directory);
  if (Is(k, "Publish", "Save Login")) return f(pb.save_login);
  if (Is(k, "Publish", "CheckForFTPServer")) return f(pb.check_for_ftp_server);
  if (Is(k, "Publish", "CheckForLocal")) return f(pb.check_for_local);
  if (Is(k, "Publish", "PublishMessage")) return f(pb.publish_message);
  if (Is(k, "Publish", "DownloadImage")) return f(pb.download_image);
}

// Accepts a whole decimal int and nothing else. from_chars skips no blanks and takes no plus sign,
// so "-1" gives -1, while " 5", "+5", an empty text and a number too large for int give nullopt.
std::optional<int> Number(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports success once it has some digits, so the end is compared too: "12x" yields
  // 12 with end at the x, and is refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// The pointer returned refers to the static table, so it stays valid for the whole run.
const SettingKey* FindSettingKey(std::string_view section, std::string_view key) {
  auto same = [](std::string_view a, const char* b) {
    // The lengths must agree first, because strncasecmp looks at no more than a.size() characters:
    // otherwise "Win" would match "Window". The count also keeps it inside a string_view that has
    // no terminator.
    return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
  };
  for (const SettingKey& candidate : kKeys)
    if (same(section, candidate.section) && same(key, candidate.key)) return &candidate;
  return nullptr;
}

// A password whose stored form could not be opened also answers "(set)", since its unopened text
// is not empty.
std::string SettingText(const Settings& settings, const SettingKey& key) {
  std::string out;
  // Visit takes a mutable Settings because SetSettingText writes through it; the cast relies on
  // this lambda only reading the member.
  Visit(const_cast<Settings&>(settings), key, [&](auto& member) {
    using T = std::decay_t<decltype(member)>;
    // if constexpr compiles just the branch that fits the member's type; with a plain if,
    // std::to_string would have to compile for a std::string as well.
    if constexpr (std::is_same_v<T, bool>)
      out = member ? "1" : "0";
    else if constexpr (std::is_same_v<T, int>)
      out = std::to_string(member);
    else if constexpr (std::is_same_v<T, PasswordSetting>)
      out = member.clear.empty() && member.unopened.empty() ? "" : "(set)";
    else
      out = member;
  });
  return out;
}

// A refused text leaves the member as it was, since each check comes before the assignment.
bool SetSettingText(Settings& settings, const SettingKey& key, std::string_view text) {
  bool ok = true;
  Visit(settings, key, [&](auto& member) {
    using T = std::decay_t<decltype(member)>;
    if constexpr (std::is_same_v<T, bool>) {
      if (text != "0" && text != "1")
        ok = false;
      else
        member = text == "1";
    } else if constexpr (std::is_same_v<T, int>) {
      auto number = Number(text);
      if (!number)
        ok = false;
      else
        member = *number;
    } else if constexpr (std::is_same_v<T, PasswordSetting>) {
      // Both halves are replaced. StoredPassword writes unopened back whenever clear is empty, so
      // with an empty text a leftover there would keep the old password in the file.
      member = PasswordSetting{std::string(text), std::string()};
    } else if (key.kind == SettingKind::kDirectory) {
      // "data  " becomes "data/". Blank text gives "", which ApplyReadingRules replaces with a
      // default directory.
      member = NormaliseDirectory(text, TrailingBlanks::kAll);
    } else {
      member = std::string(text);
    }
  });
  return ok;
}

}  // namespace tl
