/*
 * Loads one named book of users from an INI file into a map, one section per user, and writes the
 * whole map back. Open replaces both the current name and the users; Find and Put then work in
 * memory, so a change reaches the disk only through Save.
 */
#include "address_book.h"

#include <algorithm>

#include "base/atomic_file.h"
#include "settings/ini_file.h"

namespace donotify {

namespace {

bool PlainName(const std::string& name) {
  return !name.empty() && name.size() <= 64 &&
         std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

}  // namespace

bool AddressBook::Open(const std::string& book) {
  // PathOf turns the name into a file name, so dots and slashes are refused here. A refused name
  // leaves the book that is already open untouched.
  if (!PlainName(book)) return false;
  users_.clear();
  book_ = book;
  tl::IniDocument file;
  // Any result but kRead still leaves the book open, with no users; book_ is already set, so Save
  // has a path to write to.
  if (tl::ReadIniFile(PathOf(book).string(), &file) != tl::IniReadResult::kRead) return true;
  for (const auto& user : file.Sections()) {
    BookUser values;
    values.phone = file.GetText(user, "Phone", "");
    values.pager_id = file.GetText(user, "PagerID", "");
    values.script = file.GetText(user, "Script", "");
    const std::string stored = file.GetText(user, "Password", "");
    // A password stored in clear is taken as it is. A protected one needs box_; without it, or
    // when Reveal yields nothing, the password stays empty.
    if (!tl::IsProtected(stored))
      values.password = stored;
    else if (box_)
      values.password = box_->Reveal(stored).value_or("");
    users_[user] = values;
  }
  return true;
}

bool AddressBook::Save() const {
  if (!is_open()) return false;
  tl::IniDocument file;
  for (const auto& [user, values] : users_) {
    file.Set(user, "Phone", values.phone);
    file.Set(user, "PagerID", values.pager_id);
    // Without a key a password is not written at all rather than in clear.
    if (box_) file.Set(user, "Password", box_->Protect(values.password));
    file.Set(user, "Script", values.script);
  }
  return tl::ReplaceFileAtomically(PathOf(book_).string(), file.Serialize()) == 0;
}

std::optional<BookUser> AddressBook::Find(const std::string& user) const {
  auto found = users_.find(user);
  if (found == users_.end()) return std::nullopt;
  return found->second;
}

void AddressBook::Put(const std::string& user, const BookUser& values) { users_[user] = values; }

}  // namespace donotify
