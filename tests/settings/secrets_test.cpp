/*
 * Encrypts and decrypts stored passwords with a key kept in a file, and checks which key files are
 * accepted. Opening a path that does not exist creates the key; opening it again must give a box
 * that reveals the earlier values. Text made with a different key, altered or malformed must give
 * no value, while an unsuitable key file gives a null box and a reason in the error string.
 */
#include "settings/secrets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/sandbox.h"

namespace tl {
namespace {

std::unique_ptr<SecretBox> Open(const std::filesystem::path& key_file, std::string* error) {
  return OpenSecretBox(key_file.string(), error);
}

TEST(SecretBox, ProtectsAndRevealsWithAPrivateKeyFile) {
  test::Sandbox sandbox;
  std::filesystem::path key_file = sandbox / "new" / "secret.key";
  std::string error;
  auto box = Open(key_file, &error);
  ASSERT_TRUE(box) << error;
  struct stat info {};
  ASSERT_EQ(::stat(key_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);

  std::string stored = box->Protect("pa\xC3\xA9ss word");
  EXPECT_TRUE(stored.starts_with("TLP1$"));
  EXPECT_TRUE(IsProtected(stored));
  // The clear text is not in it. (A part of it such as "pa" would turn up
  // in the base64 of the random nonce now and then.)
  EXPECT_EQ(stored.find("pa\xC3\xA9ss word"), std::string::npos);
  EXPECT_NE(box->Protect("pa\xC3\xA9ss word"), stored);  // a fresh nonce each time
  EXPECT_EQ(box->Reveal(stored), "pa\xC3\xA9ss word");
  EXPECT_EQ(box->Protect(""), "");
  // Without the TLP1$ prefix the text passes through unchanged, which lets a password stored in
  // clear still be read.
  EXPECT_EQ(box->Reveal("clear from before"), "clear from before");

  auto reopened = Open(key_file, &error);  // the same key again
  ASSERT_TRUE(reopened) << error;
  EXPECT_EQ(reopened->Reveal(stored), "pa\xC3\xA9ss word");
}

TEST(SecretBox, ValuesItCannotOpenGiveNothing) {
  test::Sandbox sandbox;
  std::string error;
  auto mine = Open(sandbox / "mine.key", &error);
  auto theirs = Open(sandbox / "theirs.key", &error);
  ASSERT_TRUE(mine && theirs) << error;
  std::string stored = theirs->Protect("their secret");
  EXPECT_EQ(mine->Reveal(stored), std::nullopt);
  std::string tampered = stored;
  // Position 10 lies past the five-character prefix, in the encoded part. The replacement is still
  // a base64 letter, so the refusal has to come from opening the value, not from decoding it.
  tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
  EXPECT_EQ(theirs->Reveal(tampered), std::nullopt);
  // In turn: nothing after the prefix, characters outside base64, 3 decoded bytes and 15 decoded
  // bytes.
  for (const char* broken : {"TLP1$", "TLP1$!!!!", "TLP1$AAAA",
                             "TLP1$"
                             "AAAAAAAAAAAAAAAAAAAA"})
    EXPECT_EQ(mine->Reveal(broken), std::nullopt) << broken;
}

TEST(SecretBox, RefusesAKeyFileOthersCouldReadOrAWrongOne) {
  test::Sandbox sandbox;
  std::string error;
  std::filesystem::path key_file = sandbox / "secret.key";
  ASSERT_TRUE(Open(key_file, &error)) << error;
  std::string key = test::ReadFile(key_file);

  ::chmod(key_file.c_str(), 0644);
  EXPECT_FALSE(Open(key_file, &error));
  EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
  EXPECT_EQ(test::ReadFile(key_file), key);  // left for the user to fix, not replaced

  std::filesystem::path short_key = sandbox / "short.key";
  // Nine bytes instead of 32, with private rights set next so that the length is the only fault.
  test::WriteFile(short_key, "too short");
  ::chmod(short_key.c_str(), 0600);
  EXPECT_FALSE(Open(short_key, &error));
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;

  std::filesystem::path link = sandbox / "link.key";
  ::chmod(key_file.c_str(), 0600);
  // The target is a good key with its rights restored, so the link alone causes the refusal.
  std::filesystem::create_symlink(key_file, link);
  EXPECT_FALSE(Open(link, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tl
