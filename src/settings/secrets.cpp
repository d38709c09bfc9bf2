/*
 * Seals passwords with libsodium's secretbox under a key kept in a file, and opens them again.
 * OpenSecretBox reads the key or creates it, then hands a copy to the SecretBox it returns.
 * Protect and Reveal use that copy without changing it, so they share no mutable state. Failures
 * to get the key come back as a null box with a message; failures to open a value come back as
 * nullopt.
 */
#include "settings/secrets.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/file_holders.h"
#include "settings/locations.h"

namespace tl {

namespace {

constexpr std::string_view kMarker = "TLP1$";

std::string ErrorText(int error) { return std::strerror(error); }

class SodiumSecretBox final : public SecretBox {
 public:
  explicit SodiumSecretBox(const unsigned char* key) { std::memcpy(key_, key, sizeof key_); }
  // sodium_memzero is used because a plain memset on memory about to die may be optimised away.
  ~SodiumSecretBox() override { sodium_memzero(key_, sizeof key_); }

  std::string Protect(std::string_view clear) const override {
    if (clear.empty()) return std::string();
    // One buffer holds nonce, then tag and ciphertext, the layout Reveal takes apart. An 8-byte
    // password needs 24 + 16 + 8 = 48 bytes, which become 64 base64 characters, or 69 with the
    // marker.
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                      clear.size());
    unsigned char* nonce = sealed.data();
    // A fresh nonce for each call is essential to secretbox under one key; it also makes the same
    // password give a different stored text each time.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), nonce,
                          key_);
    std::string encoded(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL),
                        '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), sealed.data(), sealed.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts a terminating NUL, which must not end up in the stored text.
    encoded.resize(std::strlen(encoded.c_str()));
    sodium_memzero(sealed.data(), sealed.size());
    return std::string(kMarker) + encoded;
  }

  std::optional<std::string> Reveal(std::string_view stored) const override {
    if (!IsProtected(stored)) return std::string(stored);
    stored.remove_prefix(kMarker.size());
    if (stored.empty()) return std::nullopt;
    // Decoded base64 is shorter than its text, so the text's size is enough room.
    std::vector<unsigned char> sealed(stored.size());
    std::size_t length = 0;
    // With no end pointer given, trailing characters that are not base64 make the decoding fail.
    // The length test must precede the subtractions below, which would wrap round on a short
    // value.
    if (sodium_base642bin(sealed.data(), sealed.size(), stored.data(), stored.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
      return std::nullopt;
    const unsigned char* nonce = sealed.data();
    const unsigned char* box = nonce + crypto_secretbox_NONCEBYTES;
    std::size_t box_length = length - crypto_secretbox_NONCEBYTES;
    std::string clear(box_length - crypto_secretbox_MACBYTES, '\0');
    // Opening checks the tag before giving any text, so a different key or an altered value ends
    // in nullopt and not in garbage.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), box, box_length,
                                   nonce, key_) != 0)
      return std::nullopt;
    return clear;
  }

 private:
  unsigned char key_[crypto_secretbox_KEYBYTES];
};

// Reads an existing key, refusing one that others could read or replace: a
// key that is not private protects nothing, and a planted key would let its
// author read every password saved afterwards.
bool ReadKey(const std::string& key_file, int fd, unsigned char* key, std::string* error) {
  struct stat info {};
  // The checks use the open descriptor, not the path, so they hold for the very file that is read
  // afterwards.
  if (::fstat(fd, &info) != 0) {
    *error = "Can not read the key file " + key_file + ": " + ErrorText(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    *error = "The key file " + key_file + " is not a file of this user.";
    return false;
  }
  // The mask covers all group and other bits: mode 0640 leaves 040 and is refused, 0600 leaves 0.
  if ((info.st_mode & 077) != 0) {
    *error = "The key file " + key_file +
             " can be used by other users; allow its owner only (chmod 600) and start again.";
    return false;
  }
  std::size_t have = 0;
  // read may return fewer bytes than asked, so the loop collects them until the key is full, the
  // file ends or an error occurs.
  while (have < crypto_secretbox_KEYBYTES) {
    ssize_t n = ::read(fd, key + have, crypto_secretbox_KEYBYTES - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  char extra;
  // One more read must report end of file: a longer file is refused just like a short one.
  if (have != crypto_secretbox_KEYBYTES || ::read(fd, &extra, 1) != 0) {
    *error = "The key file " + key_file + " is damaged.";
    return false;
  }
  return true;
}

// Makes a new key file. The key is written to a private temporary file and
// linked into place, so a second process racing us finds either no key file
// or a whole one, never half a key.
bool CreateKey(const std::string& key_file, unsigned char* key, std::string* error) {
  std::filesystem::path parent = std::filesystem::path(key_file).parent_path();
  if (!parent.empty() && !std::filesystem::exists(parent)) {
    std::error_code ignored;
    std::filesystem::create_directories(parent, ignored);
    ::chmod(parent.c_str(), 0700);
  }
  // The temporary name extends the key file's own, which puts both in one directory; a hard link
  // cannot cross file systems.
  TempFile temp(key_file + ".new-");
  if (!temp.valid()) {
    *error = "Can not create the key file " + key_file + ": " + ErrorText(temp.error());
    return false;
  }
  randombytes_buf(key, crypto_secretbox_KEYBYTES);
  const int fd = temp.fd().get();
  // The mode is set before any key byte is written, and fsync runs before the link, so the final
  // name does not appear ahead of the data.
  bool written = ::fchmod(fd, 0600) == 0 &&
                 ::write(fd, key, crypto_secretbox_KEYBYTES) == crypto_secretbox_KEYBYTES &&
                 ::fsync(fd) == 0;
  // errno is saved at once because closing the descriptor may overwrite it.
  int write_error = errno;
  temp.fd().Reset();
  if (!written) {
    *error = "Can not create the key file " + key_file + ": " + ErrorText(write_error);
    return false;
  }
  // The temporary name goes either way: the key lives on under its own.
  int linked = ::link(temp.path().c_str(), key_file.c_str());
  int link_error = errno;
  if (linked != 0) {
    // link, unlike rename, does not replace an existing file. Returning false with the error still
    // empty tells OpenSecretBox to try again.
    if (link_error == EEXIST) return false;  // someone else made it: read theirs
    *error = "Can not create the key file " + key_file + ": " + ErrorText(link_error);
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<SecretBox> OpenSecretBox(const std::string& key_file, std::string* error) {
  std::string ignored_error;
  if (!error) error = &ignored_error;
  // The loop below takes an empty text to mean "no failure yet", so an old message must not
  // remain.
  error->clear();
  // A repeated sodium_init returns 1, which is fine; only a negative result is a failure.
  if (sodium_init() < 0) {
    *error = "The cryptography library cannot be initialised.";
    return nullptr;
  }
  unsigned char key[crypto_secretbox_KEYBYTES];
  std::unique_ptr<SecretBox> box;
  // The second round serves a lost race: the file is missing, CreateKey finds that another process
  // has just made it, and the next open reads that key. Any message ends the loop.
  for (int attempt = 0; attempt < 2 && !box && error->empty(); ++attempt) {
    // O_NOFOLLOW makes a symbolic link in the last path component fail with ELOOP, which gets its
    // own message below.
    UniqueFd fd(::open(key_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.valid()) {
      if (ReadKey(key_file, fd.get(), key, error)) box = std::make_unique<SodiumSecretBox>(key);
    } else if (errno == ENOENT) {
      if (CreateKey(key_file, key, error)) box = std::make_unique<SodiumSecretBox>(key);
    } else if (errno == ELOOP) {
      *error = "The key file " + key_file + " is not a file of this user.";
    } else {
      *error = "Can not read the key file " + key_file + ": " + ErrorText(errno);
    }
  }
  // The box has its own copy by now, so the local one is wiped on success and failure alike.
  sodium_memzero(key, sizeof key);
  // Reached without a message when both rounds lose the race, for instance if the other file
  // vanishes again before it can be opened.
  if (!box && error->empty()) *error = "Can not read the key file " + key_file + ".";
  return box;
}

bool IsProtected(std::string_view stored) { return stored.starts_with(kMarker); }

std::string DefaultKeyFile() { return UserConfigDir() + "tidelantern/secret.key"; }

}  // namespace tl
