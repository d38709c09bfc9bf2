/*
 * Looks up settings by section and key name, then sets and shows them as text. Each lookup gives a
 * SettingKey pointer, or null for an unknown name, which SetSettingText and SettingText then apply
 * to a Settings object.
 */
#include "settings/setting_keys.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(SettingKeys, EveryKindReadsAndWrites) {
  Settings s;
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    // Differs from value where setting tidies the text: the working directory loses its trailing
    // blanks and gains a slash.
    const char* shown;
  } cases[] = {
      {"Monitor", "Connections", "8", "8"},
      {"monitor", "CHUNKPAUSE", "0", "0"},
      {"Monitor", "TransferTimeLimit", "120", "120"},
      {"Monitor", "MaxPageSize", "16", "16"},
      {"Browser", "UseExternalBrowser", "1", "1"},
      {"Presentation", "ShowDeletedText", "0", "0"},
      {"General", "WorkingDir", "/home/me/tl  ", "/home/me/tl/"},
      {"Proxy", "ProxyServer", "proxy.test", "proxy.test"},
      {"Publish", "Uploading Directory", "guide", "guide"},
      {"E-Mail", "MailTo", "me@example.test", "me@example.test"},
  };
  for (const auto& c : cases) {
    const SettingKey* key = FindSettingKey(c.section, c.key);
    ASSERT_NE(key, nullptr) << c.section << " " << c.key;
    ASSERT_TRUE(SetSettingText(s, *key, c.value)) << c.key;
    EXPECT_EQ(SettingText(s, *key), c.shown) << c.key;
  }
  EXPECT_EQ(s.monitor.connections, 8);
  EXPECT_EQ(s.monitor.chunk_pause_ms, 0);
  EXPECT_EQ(s.monitor.transfer_time_limit, 120);
  EXPECT_EQ(s.monitor.max_page_size, 16);
  EXPECT_TRUE(s.browser.use_external_browser);
}

TEST(SettingKeys, RefusalsAndPasswords) {
  Settings s;
  EXPECT_EQ(FindSettingKey("Monitor", "NoSuchKey"), nullptr);
  EXPECT_EQ(FindSettingKey("Nowhere", "Connections"), nullptr);
  const SettingKey* connections = FindSettingKey("Monitor", "Connections");
  EXPECT_FALSE(SetSettingText(s, *connections, "eight"));
  // This switch takes 2 for an error, while reading the same key from the INI file treats 2 as
  // off.
  EXPECT_FALSE(SetSettingText(s, *FindSettingKey("Browser", "LoadImages"), "2"));
  const SettingKey* password = FindSettingKey("Pager", "Password");
  EXPECT_EQ(SettingText(s, *password), "");
  ASSERT_TRUE(SetSettingText(s, *password, "secret"));
  // Held in clear in memory; only the shown text hides it.
  EXPECT_EQ(s.pager.password.clear, "secret");
  EXPECT_EQ(SettingText(s, *password), "(set)");  // never the password itself
}

}  // namespace
}  // namespace tl
