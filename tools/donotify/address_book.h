// The address books: named books of users, each with the phone, pager id,
// password and script its pages need. A book is a file of its own,
// "<book>.book" in the cache directory, mode 0600; the password is kept in
// the protected form of the settings' passwords.
//
// Threads: one owner (the program's command thread).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "settings/secrets.h"

namespace donotify {

struct BookUser {
  std::string phone;
  std::string pager_id;
  std::string password;
  std::string script;
};

class AddressBook {
 public:
  AddressBook(std::filesystem::path dir, const tl::SecretBox* box)
      : dir_(std::move(dir)), box_(box) {}

  // Opens (or starts) the book; false for a name that is not a plain name.
  bool Open(const std::string& book);
  bool is_open() const { return !book_.empty(); }
  // Writes the open book; false when it cannot.
  bool Save() const;

  std::optional<BookUser> Find(const std::string& user) const;
  void Put(const std::string& user, const BookUser& values);

  std::filesystem::path PathOf(const std::string& book) const { return dir_ / (book + ".book"); }

 private:
  std::filesystem::path dir_;
  const tl::SecretBox* box_;
  std::string book_;
  std::map<std::string, BookUser> users_;
};

}  // namespace donotify
