/*
 * Moves settings between the INI file and the program, and checks each direction. ReadSettings
 * turns the file into a Settings object, applying defaults and limits; LoadSettings also derives
 * the AppValues, such as directories and the browser kind. SaveSettings writes a Settings object
 * to the path held in AppValues, reports trouble through the Ui and updates the same AppValues.
 * The save tests therefore load first, then save and look at the file or the values again.
 * Passwords pass through a SecretBox on the way, and a null box means that there is no key.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/ini_file.h"
#include "support/sandbox.h"
#include "support/scripted_ui.h"

namespace tl {
namespace {

// Gives each test its own sandbox, locations and key. The config directory is left out, so a test
// starts without an INI file and a save into it has to make the directory. Stored looks at the
// text kept in the file, while Read applies defaults, limits and decryption, so the two together
// show what was really written.
class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest() {
    locations_.ini_path = (sandbox_ / "config" / "tideLant.ini").string();
    locations_.default_installation_dir = sandbox_.dir() + "install/";
    locations_.default_working_dir = sandbox_.dir() + "work/";
    // The default publish directory is work/Publish/ and a save makes only one level, so its
    // parent has to exist.
    std::filesystem::create_directories(sandbox_ / "work" / "Cache");  // as after start-up
    std::string error;
    secrets_ = OpenSecretBox((sandbox_ / "secret.key").string(), &error);
    // EXPECT, because ASSERT needs a function that returns void and does not compile in a
    // constructor.
    EXPECT_TRUE(secrets_) << error;
  }

  void WriteIni(const std::string& text) { test::WriteFile(locations_.ini_path, text); }
  std::string Ini() const { return test::ReadFile(locations_.ini_path); }
  // Ignores the read result: a file that is missing or unreadable gives an empty document and so
  // nullopt.
  std::optional<std::string> Stored(const char* section, const char* key) const {
    IniDocument file;
    ReadIniFile(locations_.ini_path, &file);
    return file.Find(section, key);
  }
  Settings Read() const { return ReadSettings(locations_, secrets_.get()); }

  test::Sandbox sandbox_;
  SettingsLocations locations_;
  std::unique_ptr<SecretBox> secrets_;
  test::ScriptedUi ui_;
};

TEST_F(SettingsFileTest, MissingFileGivesTheDefaults) {
  Settings s = Read();
  EXPECT_EQ(s.general.installation_dir, sandbox_.dir() + "install/");
  EXPECT_EQ(s.general.working_dir, sandbox_.dir() + "work/");
  EXPECT_EQ(s.general.min_free_disk, 10);
  EXPECT_EQ(s.general.window, 0);
  EXPECT_EQ(s.toolbar.state, 0);
  EXPECT_EQ(s.browser.browser, "");
  EXPECT_FALSE(s.browser.use_external_browser);
  EXPECT_EQ(s.browser.max_web_page_cache, 10);
  EXPECT_EQ(s.browser.image_cache_size, 1024);
  EXPECT_TRUE(s.browser.load_images);
  EXPECT_EQ(s.monitor.retries, 4);
  EXPECT_EQ(s.monitor.warning_count, 10);
  EXPECT_FALSE(s.monitor.enable_monitor_on_startup);
  EXPECT_EQ(s.monitor.connections, 4);
  EXPECT_EQ(s.monitor.chunk_pause_ms, 0);
  EXPECT_EQ(s.monitor.transfer_time_limit, 300);
  EXPECT_EQ(s.monitor.max_page_size, 64);
  EXPECT_TRUE(s.presentation.show_deleted_text);
  EXPECT_FALSE(s.presentation.show_relevant_text);
  EXPECT_EQ(s.presentation.view_preference, 2);
  EXPECT_EQ(s.email.mail_to, "");
  EXPECT_EQ(s.pager.password.clear, "");
  EXPECT_EQ(s.proxy.proxy_port, "");
  const PublishSettings& p = s.publish;
  EXPECT_EQ(p.publish_directory, sandbox_.dir() + "work/Publish/");
  EXPECT_FALSE(p.enable_automatic_publisher);
  EXPECT_TRUE(p.mark_published_web_pages);
  // One blank, not an empty text, is the default here; it needs quotes in the file to survive
  // trimming.
  EXPECT_EQ(p.ftp_server, " ");
  EXPECT_EQ(p.password.clear, " ");
  EXPECT_EQ(p.user_name, " ");
  EXPECT_EQ(p.uploading_directory, "Ch_Guide");
  EXPECT_TRUE(p.save_login);
  EXPECT_FALSE(p.check_for_ftp_server);
  EXPECT_TRUE(p.check_for_local);
  EXPECT_EQ(p.publish_message, " ");
  EXPECT_FALSE(p.download_image);
}

TEST_F(SettingsFileTest, ValuesAreReadByTheirRules) {
  WriteIni(
      "[General]\n"
      "InstallationDir=\"/opt/tidelantern  \"\n"  // two blanks at the end, kept by the quotes
      "WorkingDir=C:\\Marrowv\\Work\\\n"
      "Window=-1\n"
      "[ToolBar]\nState=4\n"
      "[Browser]\nUseExternalBrowser=10\nLoadImages=2\nBrowser=/usr/bin/Netscape\n"
      "[Monitor]\nConnections=0\nRetries=-3\nWarningCount=2\nChunkPause=0\n"
      "TransferTimeLimit=0\nMaxPageSize=99999\n"
      "[Presentation]\nShowDeletedText=0\nViewPreference=7\n"
      "[Publish]\nEnableAutomaticPublisher=10\nMarkPublishedWebPages=0\nCheckForLocal=abc\n"
      "PublishDirectory=/srv/www/guide \nUploading Directory=\n"
      "[Vantorell Tidelantern]\nVersion=t.9.9\n");
  Settings s = Read();
  // Blanks at the end are dropped even when quotes kept them, then a slash is added.
  EXPECT_EQ(s.general.installation_dir, "/opt/tidelantern/");
  EXPECT_EQ(s.general.working_dir, "C:/Marrowv/Work/");
  EXPECT_EQ(s.general.window, -1);
  EXPECT_EQ(s.toolbar.state, 4);
  EXPECT_TRUE(s.browser.use_external_browser);  // first character "1"
  EXPECT_FALSE(s.browser.load_images);          // "2" is off
  // Connections of 0 and retries of -3 are both raised to 1, but a chunk pause of 0 is a valid
  // value and stays.
  EXPECT_EQ(s.monitor.connections, 1);
  EXPECT_EQ(s.monitor.retries, 1);
  EXPECT_EQ(s.monitor.warning_count, 2);
  EXPECT_EQ(s.monitor.chunk_pause_ms, 0);
  EXPECT_EQ(s.monitor.transfer_time_limit, 300);  // no bound of zero: the default
  // 99999 is cut to the limit, whereas the view preference of 7 below is dropped for its default,
  // 2.
  EXPECT_EQ(s.monitor.max_page_size, kMaxPageSizeLimit);
  EXPECT_FALSE(s.presentation.show_deleted_text);
  EXPECT_EQ(s.presentation.view_preference, 2);
  EXPECT_TRUE(s.publish.enable_automatic_publisher);  // the number 10
  EXPECT_FALSE(s.publish.mark_published_web_pages);
  EXPECT_FALSE(s.publish.check_for_local);  // no number: 0
  EXPECT_EQ(s.publish.publish_directory, "/srv/www/guide/");
  EXPECT_EQ(s.publish.uploading_directory, "Ch_Guide");

  // Reads the same file again and adds derived paths: Help and Publish sit under the installation
  // directory and Cache under the working directory. app.publish_dir is therefore a different
  // place from the publish directory setting, /srv/www/guide/.
  AppValues app = LoadSettings(locations_, secrets_.get());
  EXPECT_EQ(app.ini_path, locations_.ini_path);
  EXPECT_EQ(app.help_dir, "/opt/tidelantern/Help/");
  EXPECT_EQ(app.publish_dir, "/opt/tidelantern/Publish/");
  EXPECT_EQ(app.help_page, "/opt/tidelantern/Help/Tidelantern.htm");
  EXPECT_EQ(app.cache_dir, "C:/Marrowv/Work/Cache/");
  EXPECT_TRUE(app.use_external_browser);
  EXPECT_EQ(app.browser_kind, BrowserKind::kNetscape);
  EXPECT_EQ(app.connections, 1);
  EXPECT_EQ(app.chunk_pause_ms, 0);
  EXPECT_EQ(app.toolbar_position, 4);
  EXPECT_EQ(app.window_state, -1);
  EXPECT_TRUE(app.settings.publish.enable_automatic_publisher);
}

TEST(BrowserKind, FollowsTheProgramPath) {
  using enum BrowserKind;
  // In rows that should change the kind, before holds the opposite one, so a function that merely
  // returned its argument would fail.
  struct Case {
    const char* path;
    BrowserKind before;
    BrowserKind kind;
  };
  // The word knowledge ends in edge, so a search for family names anywhere in the path would turn
  // the last row into kInternetExplorer.
  for (const Case& c : {
           Case{"/opt/NETSCAPE/navigator", kInternetExplorer, kNetscape},
           Case{"/wine/IExplore.exe", kNetscape, kInternetExplorer},
           // "netscape" wins over a family name.
           Case{"/opt/netscape/chromium", kInternetExplorer, kNetscape},
           Case{"/usr/bin/firefox", kInternetExplorer, kNetscape},
           Case{"/usr/lib/librewolf/librewolf", kInternetExplorer, kNetscape},
           Case{"/usr/bin/chromium", kNetscape, kInternetExplorer},
           Case{"/usr/bin/google-chrome-stable", kNetscape, kInternetExplorer},
           Case{"/usr/bin/brave-browser", kNetscape, kInternetExplorer},
           Case{"/usr/bin/microsoft-edge", kNetscape, kInternetExplorer},
           // Neither: the kind stays; a folder's name is no family.
           Case{"/usr/bin/epiphany", kInternetExplorer, kInternetExplorer},
           Case{"/opt/knowledge/viewer", kNetscape, kNetscape},
       }) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(BrowserKindFromPath(c.path, c.before), c.kind);
  }
  EXPECT_EQ(BrowserFamilyOf("/usr/bin/firefox"), BrowserFamily::kMozilla);
  EXPECT_EQ(BrowserFamilyOf("/usr/bin/chromium"), BrowserFamily::kChromium);
  // No family, yet the kind above is Netscape for such a path: the word netscape counts on its
  // own, ahead of the families.
  EXPECT_EQ(BrowserFamilyOf("/opt/netscape/navigator"), BrowserFamily::kOther);
}

TEST_F(SettingsFileTest, SaveWritesTheStampFirstAndEverySectionInPageOrder) {
  AppValues app = LoadSettings(locations_, secrets_.get());
  ASSERT_TRUE(SaveSettings(Read(), secrets_.get(), ui_, app));
  EXPECT_TRUE(ui_.texts().empty());
  std::string ini = Ini();
  EXPECT_EQ(ini.find("[Vantorell Tidelantern]\nVersion=t.3.1\n"), 0u);
  // The stamp sits at position 0, so the first section found must lie after it, and each later one
  // after its predecessor.
  std::size_t last = 0;
  for (const char* section : {"[General]", "[Browser]", "[Monitor]", "[Presentation]", "[E-Mail]",
                              "[Pager]", "[Proxy]", "[Publish]"}) {
    std::size_t at = ini.find(section);
    ASSERT_NE(at, std::string::npos) << section;
    EXPECT_GT(at, last) << section;
    last = at;
  }
  EXPECT_GT(ini.find("[ToolBar]\nState=0\n"), last);
  EXPECT_NE(ini.find("ChunkPause=0\nTransferTimeLimit=300\nMaxPageSize=64\n"), std::string::npos);
  EXPECT_NE(ini.find("FTP Server=\" \"\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(sandbox_ / "work" / "Publish"));
}

TEST_F(SettingsFileTest, SavedValuesReadBackAndOtherLinesStay) {
  // A bookmark path, a foreign section and the shutdown values are planted here to see that a save
  // merges into the file instead of starting it afresh.
  WriteIni(
      "[Browser]\nBookmarkPath=/home/u/bookmarks.htm\n[Extra]\nmine=1\n"
      "[General]\nWindow=1\n[ToolBar]\nState=3\n");
  AppValues app = LoadSettings(locations_, secrets_.get());
  Settings s = Read();
  s.general.installation_dir = "/opt/tl  ";
  s.browser.browser = "/usr/bin/iexplore";
  s.monitor.connections = 16;
  s.monitor.chunk_pause_ms = 0;
  s.monitor.transfer_time_limit = 45;
  s.monitor.max_page_size = 2;
  s.email = {"Ann", "smtp.example.org", "ann@example.org"};
  s.publish.publish_message = "First line\r\nSecond line";
  s.publish.uploading_directory = "";
  s.publish.enable_automatic_publisher = true;
  s.publish.publish_directory = sandbox_.dir() + "site";
  ASSERT_TRUE(SaveSettings(s, secrets_.get(), ui_, app));

  // A value must fit on one line, so the line break is stored as ^^ and turned back into CR LF on
  // reading.
  EXPECT_EQ(Stored("Publish", "PublishMessage"), "First line^^Second line");
  EXPECT_EQ(Stored("Publish", "EnableAutomaticPublisher"), "1");
  EXPECT_EQ(Stored("Browser", "BookmarkPath"), "/home/u/bookmarks.htm");
  EXPECT_EQ(Stored("Extra", "mine"), "1");
  EXPECT_EQ(Stored("General", "Window"), "1");  // the shutdown values stay as they were
  EXPECT_EQ(Stored("ToolBar", "State"), "3");
  Settings back = Read();
  EXPECT_EQ(back.general.installation_dir, "/opt/tl/");
  EXPECT_EQ(back.monitor.connections, 16);
  EXPECT_EQ(back.monitor.chunk_pause_ms, 0);
  EXPECT_EQ(back.monitor.transfer_time_limit, 45);
  EXPECT_EQ(back.monitor.max_page_size, 2);
  EXPECT_EQ(back.email.mail_to, "ann@example.org");
  EXPECT_EQ(back.publish.publish_message, "First line\r\nSecond line");
  EXPECT_EQ(back.publish.uploading_directory, "Ch_Guide");
  EXPECT_EQ(back.publish.publish_directory, sandbox_.dir() + "site/");
  EXPECT_TRUE(std::filesystem::is_directory(sandbox_ / "site"));

  // The application values follow the saved settings.
  EXPECT_EQ(app.installation_dir, "/opt/tl/");
  EXPECT_EQ(app.publish_dir, "/opt/tl/Publish/");
  EXPECT_EQ(app.connections, 16);
  EXPECT_EQ(app.browser_kind, BrowserKind::kInternetExplorer);
  EXPECT_EQ(app.settings.email.user_name, "Ann");
}

TEST_F(SettingsFileTest, LineBreaksOfAnyKindStayInsideThePublishMessage) {
  AppValues app = LoadSettings(locations_, secrets_.get());
  Settings s = Read();
  // A lone LF, a lone CR and a CR LF pair are mixed here. Each comes back as CR LF, so the text
  // read is not byte for byte the text given, and the lines that look like a section and a key
  // remain part of the message.
  s.publish.publish_message = "one\ntwo\rthree\r\n[General]\nInstallationDir=/evil/";
  ASSERT_TRUE(SaveSettings(s, secrets_.get(), ui_, app));
  EXPECT_EQ(Read().publish.publish_message,
            "one\r\ntwo\r\nthree\r\n[General]\r\nInstallationDir=/evil/");
  EXPECT_NE(Read().general.installation_dir, "/evil/");
}

TEST_F(SettingsFileTest, ClearTextPasswordOfAnEarlierVersionIsSavedProtected) {
  // Both passwords contain the word secret, so one search of the saved file covers both.
  WriteIni("[Pager]\nPassword=pager secret\n[Publish]\nPassword=ftp secret\n");
  AppValues app = LoadSettings(locations_, secrets_.get());
  EXPECT_EQ(app.settings.pager.password.clear, "pager secret");
  EXPECT_EQ(app.settings.publish.password.clear, "ftp secret");

  ASSERT_TRUE(SaveSettings(Read(), secrets_.get(), ui_, app));
  EXPECT_EQ(Ini().find("secret"), std::string::npos);
  EXPECT_TRUE(IsProtected(*Stored("Pager", "Password")));
  EXPECT_TRUE(IsProtected(*Stored("Publish", "Password")));
  Settings back = Read();
  EXPECT_EQ(back.pager.password.clear, "pager secret");
  EXPECT_EQ(back.publish.password.clear, "ftp secret");
}

TEST_F(SettingsFileTest, LongPasswordSurvivesItsProtectedForm) {
  AppValues app = LoadSettings(locations_, secrets_.get());
  Settings s = Read();
  // 79 characters is the usual cut for texts. The protected form is longer, so it has to be read
  // without that cut; a shortened one could not be opened and the password would be lost.
  s.pager.password.clear = std::string(79, 'p');
  ASSERT_TRUE(SaveSettings(s, secrets_.get(), ui_, app));
  EXPECT_GT(Stored("Pager", "Password")->size(), 79u);
  EXPECT_EQ(Read().pager.password.clear, std::string(79, 'p'));
}

TEST_F(SettingsFileTest, PasswordOfAnotherKeyIsKeptUntilANewOneIsTyped) {
  AppValues app = LoadSettings(locations_, secrets_.get());
  Settings s = Read();
  s.pager.password.clear = "mine";
  ASSERT_TRUE(SaveSettings(s, secrets_.get(), ui_, app));
  // Kept to compare exactly: protecting the same password again would use a fresh nonce and give a
  // different text, so equality below proves a copy.
  std::string stored = *Stored("Pager", "Password");

  std::string error;
  auto other_key = OpenSecretBox((sandbox_ / "other.key").string(), &error);
  ASSERT_TRUE(other_key) << error;
  Settings seen_by_other = ReadSettings(locations_, other_key.get());
  EXPECT_EQ(seen_by_other.pager.password.clear, "");
  // The text that this key cannot open is carried along in unopened, so that a save has something
  // to write back.
  EXPECT_EQ(seen_by_other.pager.password.unopened, stored);
  ASSERT_TRUE(SaveSettings(seen_by_other, other_key.get(), ui_, app));
  EXPECT_EQ(Stored("Pager", "Password"), stored);  // written back untouched
  EXPECT_EQ(Read().pager.password.clear, "mine");

  seen_by_other.pager.password.clear = "new";  // a newly typed password replaces it
  // unopened is still set here, so the save has to prefer a clear password over it.
  ASSERT_TRUE(SaveSettings(seen_by_other, other_key.get(), ui_, app));
  EXPECT_EQ(ReadSettings(locations_, other_key.get()).pager.password.clear, "new");
}

TEST_F(SettingsFileTest, WithoutAKeyNoPasswordIsWrittenInClear) {
  WriteIni("[Pager]\nPassword=old clear\n");
  AppValues app = LoadSettings(locations_, nullptr);
  Settings s = ReadSettings(locations_, nullptr);
  EXPECT_EQ(s.pager.password.clear, "old clear");  // clear text needs no key
  s.pager.password.clear = "typed now";
  // False although the other values were written: one password that could not be protected is
  // enough for the message.
  EXPECT_FALSE(SaveSettings(s, nullptr, ui_, app));
  EXPECT_EQ(ui_.texts(), std::vector<std::string>{kSetupNotSaved});
  EXPECT_EQ(Ini().find("typed now"), std::string::npos);
  EXPECT_EQ(Stored("Pager", "Password"), "old clear");
  EXPECT_EQ(Stored("Publish", "Password"), " ");  // the blank default hides nothing
  EXPECT_EQ(Stored("Monitor", "Retries"), "4");   // everything else was saved
}

// Saving into `dir` fails: the message is shown and the values are applied.
void ExpectSaveFailsIn(const std::filesystem::path& dir, const SettingsLocations& locations,
                       const SecretBox* box) {
  test::ScriptedUi ui;
  // Loaded before the path is changed: SaveSettings writes to app.ini_path, while locations stays
  // as the fixture set it.
  AppValues app = LoadSettings(locations, box);
  app.ini_path = (dir / "tideLant.ini").string();
  Settings s = ReadSettings(locations, box);
  // Differs from the default of 4, so the checks after the save can tell an applied value from an
  // untouched one.
  s.monitor.retries = 2;
  EXPECT_FALSE(SaveSettings(s, box, ui, app));
  EXPECT_EQ(ui.texts(), std::vector<std::string>{kSetupNotSaved});
  EXPECT_EQ(app.retries, 2);
  EXPECT_EQ(app.settings.monitor.retries, 2);
}

TEST_F(SettingsFileTest, ReadOnlyDirectoryMakesTheSaveFail) {
  if (::geteuid() == 0) {
    // Rights do not stop root; /proc takes no new files from anyone.
    ExpectSaveFailsIn("/proc", locations_, secrets_.get());
    return;
  }
  std::filesystem::path dir = sandbox_ / "read-only";
  std::filesystem::create_directories(dir);
  ::chmod(dir.c_str(), 0555);
  ExpectSaveFailsIn(dir, locations_, secrets_.get());
  ::chmod(dir.c_str(), 0755);
}

TEST_F(SettingsFileTest, DirectoryThatIsAFileMakesTheSaveFail) {
  // A path below a plain file cannot be created even by root, so this case needs no branch on the
  // user.
  test::WriteFile(sandbox_ / "plain-file", "x");
  ExpectSaveFailsIn(sandbox_ / "plain-file", locations_, secrets_.get());
}

TEST_F(SettingsFileTest, UnreadableFileIsNotReplaced) {
  // A directory stands where the file belongs. Loading gives the defaults, as for a missing file,
  // but a save has to tell the two apart and refuse, because it would replace something it could
  // not read.
  std::filesystem::create_directories(locations_.ini_path);  // not a file we can read
  AppValues app = LoadSettings(locations_, secrets_.get());
  EXPECT_EQ(app.retries, 4);
  EXPECT_FALSE(SaveSettings(Read(), secrets_.get(), ui_, app));
  EXPECT_EQ(ui_.texts(), std::vector<std::string>{kSetupNotSaved});
  EXPECT_TRUE(std::filesystem::is_directory(locations_.ini_path));
}

TEST_F(SettingsFileTest, PublishDirectoryThatCannotBeMadeIsReportedAndSavingGoesOn) {
  AppValues app = LoadSettings(locations_, secrets_.get());
  Settings s = Read();
  s.publish.publish_directory = sandbox_.dir() + "no/such/parent/";  // only one level is made
  s.monitor.retries = 3;
  // The directory is only reported: the save still returns true and stores the path as given.
  EXPECT_TRUE(SaveSettings(s, secrets_.get(), ui_, app));
  EXPECT_EQ(ui_.texts(), std::vector<std::string>{kCannotCreateDirectory});
  EXPECT_EQ(Stored("Monitor", "Retries"), "3");
  EXPECT_EQ(Stored("Publish", "PublishDirectory"), sandbox_.dir() + "no/such/parent/");
}

TEST_F(SettingsFileTest, ShutdownStateIsWrittenOnlyWhenChanged) {
  WriteIni("[General]\nWindow=1\n[ToolBar]\nState=2\n");
  AppValues app = LoadSettings(locations_, secrets_.get());
  std::string before = Ini();
  // Toolbar position first, then window state; both equal the loaded values.
  ASSERT_TRUE(SaveShutdownState(2, 1, app));
  EXPECT_EQ(Ini(), before);
  ASSERT_TRUE(SaveShutdownState(4, -1, app));
  EXPECT_EQ(Stored("ToolBar", "State"), "4");
  EXPECT_EQ(Stored("General", "Window"), "-1");
  EXPECT_EQ(app.toolbar_position, 4);
}

}  // namespace
}  // namespace tl
