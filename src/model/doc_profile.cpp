// The document's profile file: opening, saving, and the backup that marks a
// running system.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>

#include "base/atomic_file.h"
#include "base/file_holders.h"
#include "base/regular_file.h"
#include "model/doc.h"
#include "model/profile_file.h"

namespace tl {

namespace {

constexpr const char* kProfileName = "Marrowv.prf";
constexpr const char* kBackupName = "Marrowv.prb";

// In one buffer of the file's size, read in large blocks: the profile of a
// large tree is tens of megabytes.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  return ReadRegularFile(AT_FDCWD, path, std::numeric_limits<std::size_t>::max(), true);
}

// Copies through a temporary file so a crash never leaves half a copy.
void CopyQuietly(const std::string& from, const std::string& to) {
  if (auto bytes = ReadWholeFile(from)) ReplaceFileAtomically(to, *bytes);
}

}  // namespace

std::string CWathDoc::ProfilePath() const { return cache_dir_ + kProfileName; }
std::string CWathDoc::BackupPath() const { return cache_dir_ + kBackupName; }

bool CWathDoc::RecoverFromBackup() {
  if (!std::filesystem::exists(BackupPath())) return false;
  ui_.ShowMessage(
      "Tidelantern was improperly shut down. Your cache has been recovered, but if you "
      "experience problems when you send a Channel to the browser (it displays a message that "
      "it cannot find the Channel), just update the Channel again.",
      "Warning!", MessageIcon::Warning, MessageButtons::Ok);
  CopyQuietly(BackupPath(), ProfilePath());
  return true;
}

void CWathDoc::BackUpProfile() { CopyQuietly(ProfilePath(), BackupPath()); }

void CWathDoc::RemoveBackup() {
  std::error_code ignored;
  std::filesystem::remove(BackupPath(), ignored);
}

bool CWathDoc::OpenProfile() {
  // The whole path: on a fresh system not even the working directory exists.
  std::error_code ignored;
  std::filesystem::create_directories(cache_dir_, ignored);
  RemoveStaleReplacements(ProfilePath());

  auto bytes = ReadWholeFile(ProfilePath());
  if (!bytes) {
    UniqueFd fd(::open(ProfilePath().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
    if (!fd.valid() && errno == EEXIST) fd.Reset(::open(ProfilePath().c_str(), O_WRONLY));
    if (!fd.valid()) {
      ui_.Tell(std::string(ProfileFileErrorText(errno, ProfileFileStep::kCreating)),
               MessageIcon::Stop);
      return false;
    }
    if (const int error = fd.Close(); error != 0) {
      ui_.Tell(std::string(ProfileFileErrorText(error, ProfileFileStep::kClosing)),
               MessageIcon::Stop);
      return false;
    }
    bytes = std::string();
  }

  ProfileReadResult read = ReadProfile(*bytes, secrets_);
  AdoptLoaded(std::move(read.records));
  if (!read.error.empty()) ui_.Tell(read.error, MessageIcon::Stop);
  if (!read.unrevealed_passwords.empty())
    ui_.Tell(
        "The passwords of some Channels could not be read with your key; they are kept as "
        "they were stored. Please enter them again.",
        MessageIcon::Warning);
  BackUpProfile();
  return true;
}

bool CWathDoc::SaveProfile() {
  std::lock_guard guard(lock_);
  if (!modified_) return true;
  if (ReplaceFileAtomically(ProfilePath(), WriteProfile(items_, secrets_)) != 0) return false;
  modified_ = false;
  return true;
}

}  // namespace tl
