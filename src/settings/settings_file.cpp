/*
 * Moves settings between the ini file, a typed Settings value and the running program's AppValues.
 * ReadSettings takes each key from an IniDocument with a fallback, and ApplyReadingRules then
 * fills in directories and corrects values out of range; DefaultSettings runs the same rules over
 * the member defaults. SaveSettings applies the rules again, sets its keys in a freshly read
 * document through a Writer that remembers failures, writes the file and passes the values to
 * ApplySettings. Passwords go through ReadPassword and StoredPassword with an optional SecretBox.
 * SaveShutdownState handles just the toolbar and window state.
 */
#include "settings/settings_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "base/text_limit.h"
#include "settings/ini_file.h"
#include "settings/setting_rules.h"

namespace tl {

namespace {

// Directory and program paths get a buffer of the platform's path length:
// cut to 79 characters, a longer Linux path would silently name another
// directory.
constexpr std::size_t kPathBufferSize = 4096;
// Long enough for the protected form of a 79-character password (the clear
// password itself is still limited to 79 characters).
constexpr std::size_t kPasswordBufferSize = 1024;
constexpr std::size_t kMessageBufferSize = 1024;
// A buffer size counts the terminating character, so the longest password is one shorter than the
// buffer.
constexpr std::size_t kPasswordCharacters = kProfileBufferSize - 1;

constexpr const char* kGeneral = "General";
constexpr const char* kToolBar = "ToolBar";
constexpr const char* kBrowser = "Browser";
constexpr const char* kMonitor = "Monitor";
constexpr const char* kPresentation = "Presentation";
constexpr const char* kEmail = "E-Mail";
constexpr const char* kPager = "Pager";
constexpr const char* kProxy = "Proxy";
constexpr const char* kPublish = "Publish";
// A key, not a section: Pager and Publish share it, while E-Mail uses "SmtpPassword".
constexpr const char* kPassword = "Password";

// Brings values into the ranges the rest of the program relies on, the same
// whether they come from the file or from the Setup pages.
void ApplyReadingRules(Settings& s, const SettingsLocations& locations) {
  // Empty after normalising stands for "not set". The default is taken over without another pass,
  // so it must already end in '/'.
  s.general.installation_dir = NormaliseDirectory(s.general.installation_dir, TrailingBlanks::kAll);
  if (s.general.installation_dir.empty())
    s.general.installation_dir = locations.default_installation_dir;
  s.general.working_dir = NormaliseDirectory(s.general.working_dir, TrailingBlanks::kAll);
  if (s.general.working_dir.empty()) s.general.working_dir = locations.default_working_dir;

  // Zero attempts or connections would stop monitoring without a word.
  s.monitor.retries = std::max(s.monitor.retries, 1);
  s.monitor.warning_count = std::max(s.monitor.warning_count, 1);
  // 0 becomes 1 and 40 becomes 16.
  s.monitor.connections = std::clamp(s.monitor.connections, 1, 16);
  s.monitor.chunk_pause_ms = std::max(s.monitor.chunk_pause_ms, 0);
  // No bound of zero: it would fail every transfer, not lift the bound.
  const MonitorSettings defaults;
  // 0 becomes 300, 100000 becomes 86400, and 60 stays 60.
  s.monitor.transfer_time_limit =
      s.monitor.transfer_time_limit < 1
          ? defaults.transfer_time_limit
          : std::min(s.monitor.transfer_time_limit, kMaxTransferTimeLimit);
  s.monitor.max_page_size = s.monitor.max_page_size < 1
                                ? defaults.max_page_size
                                : std::min(s.monitor.max_page_size, kMaxPageSizeLimit);
  if (s.presentation.view_preference < 0 || s.presentation.view_preference > 3)
    s.presentation.view_preference = 2;

  // Has to come after the working directory is settled, because the fallback is built from it:
  // "/data/tl/" gives "/data/tl/Publish/".
  s.publish.publish_directory =
      NormaliseDirectory(s.publish.publish_directory, TrailingBlanks::kOne);
  if (s.publish.publish_directory.empty())
    s.publish.publish_directory = s.general.working_dir + "Publish/";
  // The single blank that ReadSettings uses as fallback is removed here, which gives "Ch_Guide".
  s.publish.uploading_directory = NormaliseUploadingDirectory(s.publish.uploading_directory);
}

// A missing key gives the fallback, an unprotected text is itself the password, and a protected
// text has to be opened by the box. The clear password is cut to the same length in both of the
// last two cases.
PasswordSetting ReadPassword(const IniDocument& file, const char* section, const char* fallback,
                             const SecretBox* box, const char* key = kPassword) {
  auto found = file.Find(section, key);
  if (!found) return {fallback, ""};
  std::string stored = CutToCharacters(*found, kPasswordBufferSize - 1);
  if (!IsProtected(stored)) return {CutToCharacters(stored, kPasswordCharacters), ""};
  if (box) {
    if (auto clear = box->Reveal(stored)) return {CutToCharacters(*clear, kPasswordCharacters), ""};
  }
  // Reached without a box as well as when Reveal gives nothing. SaveSettings then writes this text
  // back unchanged.
  return {"", stored};
}

// The text to store for a password, or nullopt when it cannot be stored
// without putting a secret into the file in clear.
std::optional<std::string> StoredPassword(const PasswordSetting& password, const SecretBox* box) {
  // Either the protected text that could not be opened, or "" when there is no password, which
  // empties the stored entry.
  if (password.clear.empty()) return password.unopened;
  if (box) return box->Protect(password.clear);
  // Blanks (the FTP default) hide nothing; anything else waits for a key.
  if (password.clear.find_first_not_of(' ') == std::string::npos) return password.clear;
  // The caller then records a failure and skips the write, so the entry read from the file stays
  // in the document.
  return std::nullopt;
}

// Collects the outcome of every write, so that one failure does not stop the
// others.
class Writer {
 public:
  explicit Writer(IniDocument& file) : file_(file) {}
  void Text(const std::string& section, const char* key, const std::string& value) {
    // ok_ only goes from true to false, so a later success does not hide an earlier failure.
    if (!file_.Set(section, key, value)) ok_ = false;
  }
  void Number(const char* section, const char* key, int value) {
    Text(section, key, std::to_string(value));
  }
  void Flag(const char* section, const char* key, bool value) {
    Text(section, key, value ? "1" : "0");
  }
  void Fail() { ok_ = false; }
  bool ok() const { return ok_; }

 private:
  IniDocument& file_;
  bool ok_ = true;
};

// The publish directory must exist before anything is published into it;
// only its last level is made.
void EnsurePublishDirectory(const std::string& dir, UserInterfacePort& ui) {
  // With an error code the check does not throw; an error counts as "not a directory" and leads on
  // to mkdir.
  std::error_code ignored;
  if (std::filesystem::is_directory(dir, ignored)) return;
  // If the parent is missing, mkdir fails and the user is warned, but saving goes on and its
  // result is unaffected.
  if (::mkdir(dir.c_str(), 0755) != 0) ui.Tell(kCannotCreateDirectory, MessageIcon::Warning);
}

// Directories in use now take precedence over the computed ones, so a directory field left empty
// on saving keeps the current directory.
SettingsLocations LocationsForSaving(const AppValues& app) {
  SettingsLocations locations;
  locations.ini_path = app.ini_path;
  locations.default_installation_dir =
      app.installation_dir.empty() ? FindInstallationDir() : app.installation_dir;
  // UserDataDir is joined without a separator, so its result has to end in '/'.
  locations.default_working_dir =
      app.working_dir.empty() ? UserDataDir() + "tidelantern/" : app.working_dir;
  return locations;
}

}  // namespace

// Starts from the member initialisers in settings.h. ReadSettings spells the same defaults out as
// fallbacks, so a changed default must be changed in both places, or a missing key and this
// function would give different values.
Settings DefaultSettings(const SettingsLocations& locations) {
  Settings s;
  ApplyReadingRules(s, locations);
  return s;
}

// Builds the value key by key and reports no failure: a missing key gives the fallback on its
// line, and the rules at the end correct what is out of range.
Settings ReadSettings(const SettingsLocations& locations, const SecretBox* box) {
  IniDocument file;
  ReadIniFile(locations.ini_path, &file);
  auto text = [&file](const char* section, const char* key, const char* fallback,
                      std::size_t buffer = kProfileBufferSize) {
    return file.GetText(section, key, fallback, buffer);
  };
  auto number_text = [&](const char* section, const char* key, const char* fallback) {
    return ParseProfileNumber(text(section, key, fallback));
  };
  auto first_character_flag = [&](const char* section, const char* key, const char* fallback) {
    return FlagFromFirstCharacter(text(section, key, fallback));
  };
  // Any number but 0 is on, so a stored "2" is on here but off under first_character_flag. Saving
  // writes "1" or "0", which both rules read alike; the difference shows in files edited by hand.
  auto number_flag = [&](const char* section, const char* key, int fallback) {
    return file.GetNumber(section, key, fallback) != 0;
  };

  Settings s;
  // The empty fallback is not the final value: ApplyReadingRules puts the default directory in its
  // place.
  s.general.installation_dir = text(kGeneral, "InstallationDir", "", kPathBufferSize);
  s.general.working_dir = text(kGeneral, "WorkingDir", "", kPathBufferSize);
  s.general.min_free_disk = number_text(kGeneral, "MinFreeDisk", "10");
  s.general.window = file.GetNumber(kGeneral, "Window", 0);

  s.toolbar.state = file.GetNumber(kToolBar, "State", 0);

  s.browser.browser = text(kBrowser, "Browser", "", kPathBufferSize);
  s.browser.use_external_browser = first_character_flag(kBrowser, "UseExternalBrowser", "0");
  s.browser.max_web_page_cache = number_text(kBrowser, "MaxWebPageCache", "10");
  s.browser.image_cache_size = number_text(kBrowser, "ImageCacheSize", "1024");
  s.browser.load_images = first_character_flag(kBrowser, "LoadImages", "1");

  s.monitor.retries = number_text(kMonitor, "Retries", "4");
  s.monitor.warning_count = number_text(kMonitor, "WarningCount", "10");
  s.monitor.enable_monitor_on_startup =
      first_character_flag(kMonitor, "EnableMonitorOnStartup", "0");
  s.monitor.connections = number_text(kMonitor, "Connections", "4");
  s.monitor.chunk_pause_ms = file.GetNumber(kMonitor, "ChunkPause", 0);
  s.monitor.transfer_time_limit = file.GetNumber(kMonitor, "TransferTimeLimit", 300);
  s.monitor.max_page_size = file.GetNumber(kMonitor, "MaxPageSize", 64);

  s.presentation.show_deleted_text = first_character_flag(kPresentation, "ShowDeletedText", "1");
  s.presentation.show_relevant_text = first_character_flag(kPresentation, "ShowRelevantText", "0");
  s.presentation.view_preference = file.GetNumber(kPresentation, "ViewPreference", 2);

  s.email.user_name = text(kEmail, "UserName", "");
  s.email.mail_server = text(kEmail, "MailServer", "");
  s.email.mail_to = text(kEmail, "MailTo", "");
  s.email.smtp_login = text(kEmail, "SmtpLogin", "");
  s.email.smtp_password = ReadPassword(file, kEmail, "", box, "SmtpPassword");

  s.pager.phone = text(kPager, "Phone", "");
  s.pager.pager_id = text(kPager, "PagerID", "");
  s.pager.password = ReadPassword(file, kPager, "", box);
  s.pager.script = text(kPager, "Script", "");

  s.proxy.proxy_server = text(kProxy, "ProxyServer", "");
  s.proxy.proxy_port = text(kProxy, "ProxyPort", "");

  PublishSettings& p = s.publish;
  p.publish_directory = text(kPublish, "PublishDirectory", "", kPathBufferSize);
  p.enable_automatic_publisher = number_flag(kPublish, "EnableAutomaticPublisher", 0);
  p.notify_on_screen = number_flag(kPublish, "NotifyOnScreen", 0);
  p.notify_email = number_flag(kPublish, "NotifyE-Mail", 0);
  p.notify_pager = number_flag(kPublish, "NotifyPager", 0);
  p.mark_published_web_pages = number_flag(kPublish, "MarkPublishedWebPages", 1);
  p.publish_only_updates = number_flag(kPublish, "PublishOnlyUpdates", 0);
  p.ftp_server = text(kPublish, "FTP Server", " ");
  p.password = ReadPassword(file, kPublish, " ", box);
  p.user_name = text(kPublish, "User Name", " ");
  p.uploading_directory = text(kPublish, "Uploading Directory", " ");
  p.save_login = number_flag(kPublish, "Save Login", 1);
  p.check_for_ftp_server = number_flag(kPublish, "CheckForFTPServer", 0);
  p.check_for_local = number_flag(kPublish, "CheckForLocal", 1);
  // The size limit applies to the stored form, before each "^^" becomes CR LF.
  p.publish_message =
      PublishMessageFromFile(text(kPublish, "PublishMessage", " ", kMessageBufferSize));
  p.download_image = number_flag(kPublish, "DownloadImage", 0);

  // Must follow the reads, since one value can depend on another, as the publish directory does on
  // the working directory.
  ApplyReadingRules(s, locations);
  return s;
}

AppValues LoadSettings(const SettingsLocations& locations, const SecretBox* box) {
  AppValues app;
  app.ini_path = locations.ini_path;
  Settings s = ReadSettings(locations, box);
  ApplySettings(s, app);
  // These two record what the file holds; SaveShutdownState compares against them to decide
  // whether to write.
  app.toolbar_position = s.toolbar.state;
  app.window_state = s.general.window;
  return app;
}

// Works on a copy, because the rules change values. Returns false when a value could not be stored
// or the file could not be written.
bool SaveSettings(const Settings& edited, const SecretBox* box, UserInterfacePort& ui,
                  AppValues& app) {
  Settings s = edited;
  // Must run before ApplySettings at the end, while app still holds the directories in use.
  ApplyReadingRules(s, LocationsForSaving(app));

  // Starting from the file's present content keeps the entries that are not set below.
  IniDocument file;
  // A file that exists but cannot be read is not replaced: its other keys
  // would be lost.
  bool readable = ReadIniFile(app.ini_path, &file) != IniReadResult::kUnreadable;
  Writer w(file);
  // The calls below still run, but change only the document in memory; the file is left alone.
  if (!readable) w.Fail();

  w.Text("Vantorell " + app.app_title, "Version", kSettingsVersion);

  w.Text(kGeneral, "InstallationDir", s.general.installation_dir);
  w.Text(kGeneral, "WorkingDir", s.general.working_dir);
  w.Number(kGeneral, "MinFreeDisk", s.general.min_free_disk);
  w.Number(kGeneral, "Window", s.general.window);

  w.Text(kBrowser, "Browser", s.browser.browser);
  w.Flag(kBrowser, "UseExternalBrowser", s.browser.use_external_browser);
  w.Number(kBrowser, "MaxWebPageCache", s.browser.max_web_page_cache);
  w.Number(kBrowser, "ImageCacheSize", s.browser.image_cache_size);
  w.Flag(kBrowser, "LoadImages", s.browser.load_images);

  w.Number(kMonitor, "Retries", s.monitor.retries);
  w.Number(kMonitor, "WarningCount", s.monitor.warning_count);
  w.Flag(kMonitor, "EnableMonitorOnStartup", s.monitor.enable_monitor_on_startup);
  w.Number(kMonitor, "Connections", s.monitor.connections);
  w.Number(kMonitor, "ChunkPause", s.monitor.chunk_pause_ms);
  w.Number(kMonitor, "TransferTimeLimit", s.monitor.transfer_time_limit);
  w.Number(kMonitor, "MaxPageSize", s.monitor.max_page_size);

  w.Flag(kPresentation, "ShowDeletedText", s.presentation.show_deleted_text);
  w.Flag(kPresentation, "ShowRelevantText", s.presentation.show_relevant_text);
  w.Number(kPresentation, "ViewPreference", s.presentation.view_preference);

  w.Text(kEmail, "UserName", s.email.user_name);
  w.Text(kEmail, "MailServer", s.email.mail_server);
  w.Text(kEmail, "MailTo", s.email.mail_to);
  w.Text(kEmail, "SmtpLogin", s.email.smtp_login);
  if (auto stored = StoredPassword(s.email.smtp_password, box))
    w.Text(kEmail, "SmtpPassword", *stored);
  else
    w.Fail();

  w.Text(kPager, "Phone", s.pager.phone);
  w.Text(kPager, "PagerID", s.pager.pager_id);
  if (auto stored = StoredPassword(s.pager.password, box))
    w.Text(kPager, kPassword, *stored);
  else
    w.Fail();
  w.Text(kPager, "Script", s.pager.script);

  w.Text(kProxy, "ProxyServer", s.proxy.proxy_server);
  w.Text(kProxy, "ProxyPort", s.proxy.proxy_port);

  const PublishSettings& p = s.publish;
  EnsurePublishDirectory(p.publish_directory, ui);
  w.Text(kPublish, "PublishDirectory", p.publish_directory);
  w.Flag(kPublish, "EnableAutomaticPublisher", p.enable_automatic_publisher);
  w.Flag(kPublish, "NotifyOnScreen", p.notify_on_screen);
  w.Flag(kPublish, "NotifyE-Mail", p.notify_email);
  w.Flag(kPublish, "NotifyPager", p.notify_pager);
  w.Flag(kPublish, "MarkPublishedWebPages", p.mark_published_web_pages);
  w.Flag(kPublish, "PublishOnlyUpdates", p.publish_only_updates);
  w.Text(kPublish, "FTP Server", p.ftp_server);
  if (auto stored = StoredPassword(p.password, box))
    w.Text(kPublish, kPassword, *stored);
  else
    w.Fail();
  w.Text(kPublish, "User Name", p.user_name);
  w.Text(kPublish, "Uploading Directory", p.uploading_directory);
  w.Flag(kPublish, "Save Login", p.save_login);
  w.Flag(kPublish, "CheckForFTPServer", p.check_for_ftp_server);
  w.Flag(kPublish, "CheckForLocal", p.check_for_local);
  w.Text(kPublish, "PublishMessage", PublishMessageToFile(p.publish_message));
  w.Flag(kPublish, "DownloadImage", p.download_image);

  // Not a page of the sheet: written back as read when the sheet opened, so
  // that a value set from the command line is kept too.
  w.Number(kToolBar, "State", s.toolbar.state);

  bool ok = w.ok();
  // One value that failed does not hold back the others: the file is still written, and the result
  // reports the failure.
  if (readable && WriteIniFile(app.ini_path, file) != 0) ok = false;
  if (!ok) ui.Tell(kSetupNotSaved, MessageIcon::Stop);
  // Runs even when saving failed, so the edited values are passed on to the running program either
  // way.
  ApplySettings(s, app);
  return ok;
}

// Writes a value only when it differs from the one recorded in app, and records it only after the
// write succeeded, so a failed write is tried again on the next call. A failure of the first does
// not keep the second from being written.
bool SaveShutdownState(int toolbar_position, int window_state, AppValues& app) {
  bool ok = true;
  if (toolbar_position != app.toolbar_position) {
    if (WriteProfileValue(app.ini_path, kToolBar, "State", std::to_string(toolbar_position)))
      app.toolbar_position = toolbar_position;
    else
      ok = false;
  }
  if (window_state != app.window_state) {
    if (WriteProfileValue(app.ini_path, kGeneral, "Window", std::to_string(window_state)))
      app.window_state = window_state;
    else
      ok = false;
  }
  return ok;
}

}  // namespace tl
