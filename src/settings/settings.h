// The typed values of the settings file "tideLant.ini": one struct per
// section, one member per key (named after the key), with the defaults a
// missing key gives. The Setup sheet edits a Settings value; the file
// functions are in settings_file.h.
//
// Threads: plain values; copy them to hand them to other threads.
#pragma once

#include <string>

#include "settings/locations.h"

namespace tl {

// Section "General".
struct GeneralSettings {
  std::string installation_dir;  // "InstallationDir", ends in '/'
  std::string working_dir;       // "WorkingDir", ends in '/'
  int min_free_disk = 10;        // "MinFreeDisk", Mb
  int window = 0;                // "Window": -1 minimised, 1 maximised, 0 normal (shutdown)
};

// Section "ToolBar".
struct ToolBarSettings {
  int state = 0;  // "State": docking side 1 top, 2 right, 3 bottom, 4 left (shutdown)
};

// Section "Browser".
struct BrowserSettings {
  std::string browser;                // "Browser": the external browser program
  bool use_external_browser = false;  // "UseExternalBrowser"
  int max_web_page_cache = 10;        // "MaxWebPageCache", pages
  int image_cache_size = 1024;        // "ImageCacheSize", Kb
  bool load_images = true;            // "LoadImages"
};

// Section "Monitor".
struct MonitorSettings {
  int retries = 4;                         // "Retries", at least 1
  int warning_count = 10;                  // "WarningCount", at least 1
  bool enable_monitor_on_startup = false;  // "EnableMonitorOnStartup"
  int connections = 4;                     // "Connections", 1 to 16
  int chunk_pause_ms = 0;                  // "ChunkPause": pause after each received part, >= 0
  int transfer_time_limit = 300;  // "TransferTimeLimit": seconds one request may wait on its peer
  int max_page_size = 64;         // "MaxPageSize": MB a retrieved page may have
};

// The ranges of the two transfer bounds; a value below 1 reads as the
// default, one above the range as its top.
inline constexpr int kMaxTransferTimeLimit = 86400;  // one day
inline constexpr int kMaxPageSizeLimit = 4096;

// Section "Presentation": the defaults of the viewing commands.
struct PresentationSettings {
  bool show_deleted_text = true;    // "ShowDeletedText"
  bool show_relevant_text = false;  // "ShowRelevantText"
  int view_preference = 2;  // "ViewPreference": 0 none, 1 only updates, 2 highlighted, 3 all
};

// A password kept in the file in protected form. `clear` is what the pages
// show and the program uses. When the stored form cannot be opened (another
// user's or installation's key, a damaged value), `clear` is empty and
// `unopened` keeps the stored text: saving without a new password writes it
// back as it was, so the right key can still open it later.
struct PasswordSetting {
  std::string clear;
  std::string unopened;
};

// Section "E-Mail".
struct EmailSettings {
  std::string user_name;    // "UserName"
  std::string mail_server;  // "MailServer"
  std::string mail_to;      // "MailTo"
  // For servers that want a login; empty: none.
  std::string smtp_login;         // "SmtpLogin"
  PasswordSetting smtp_password;  // "SmtpPassword"
};

// Section "Pager".
struct PagerSettings {
  std::string phone;         // "Phone"
  std::string pager_id;      // "PagerID"
  PasswordSetting password;  // "Password"
  std::string script;        // "Script"
};

// Section "Proxy": a proxy is used when either value is not empty.
struct ProxySettings {
  std::string proxy_server;  // "ProxyServer"
  std::string proxy_port;    // "ProxyPort"
};

// Section "Publish".
struct PublishSettings {
  std::string publish_directory;                 // "PublishDirectory", ends in '/'
  bool enable_automatic_publisher = false;       // "EnableAutomaticPublisher"
  bool notify_on_screen = false;                 // "NotifyOnScreen"
  bool notify_email = false;                     // "NotifyE-Mail"
  bool notify_pager = false;                     // "NotifyPager"
  bool mark_published_web_pages = true;          // "MarkPublishedWebPages"
  bool publish_only_updates = false;             // "PublishOnlyUpdates"
  std::string ftp_server = " ";                  // "FTP Server"
  PasswordSetting password{" ", ""};             // "Password"
  std::string user_name = " ";                   // "User Name"
  std::string uploading_directory = "Ch_Guide";  // "Uploading Directory", never empty
  bool save_login = true;                        // "Save Login"
  bool check_for_ftp_server = false;             // "CheckForFTPServer"
  bool check_for_local = true;                   // "CheckForLocal"
  std::string publish_message = " ";             // "PublishMessage", line breaks as CR LF
  bool download_image = false;                   // "DownloadImage"
};

struct Settings {
  GeneralSettings general;
  ToolBarSettings toolbar;
  BrowserSettings browser;
  MonitorSettings monitor;
  PresentationSettings presentation;
  EmailSettings email;
  PagerSettings pager;
  ProxySettings proxy;
  PublishSettings publish;
};

// What an absent or empty settings file gives.
Settings DefaultSettings(const SettingsLocations& locations);

}  // namespace tl
