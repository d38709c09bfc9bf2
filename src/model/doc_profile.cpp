// The document's profile file: opening, saving, the backup that marks a
// running system, and keeping a damaged profile aside.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "base/atomic_file.h"
#include "base/file_holders.h"
#include "base/regular_file.h"
#include "model/doc.h"
#include "model/profile_file.h"

namespace tl {

namespace {

constexpr const char* kProfileName = "Marrowv.prf";
constexpr const char* kBackupName = "Marrowv.prb";
constexpr const char* kDamagedMarker = ".damaged-";
// Far above any real profile (65535 records of a few kB), low enough that a
// stray huge file is not pulled into memory.
constexpr std::size_t kMaxProfileBytes = std::size_t{1} << 31;

enum class FileState { kMissing, kRead, kUnreadable };

// `error` gets the reason for kUnreadable: the open's errno, or EINVAL for a
// FIFO, device or directory, which is never read nor replaced. `opened` gets
// the descriptor the bytes were read from.
FileState ReadProfileBytes(const std::string& path, std::string& bytes, int* error = nullptr,
                           UniqueFd* opened = nullptr) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  const int open_error = fd.valid() ? 0 : errno;
  if (fd.valid()) {
    if (auto read = ReadRegularFile(fd.get(), kMaxProfileBytes)) {
      bytes = std::move(*read);
      if (opened) *opened = std::move(fd);
      return FileState::kRead;
    }
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return FileState::kMissing;
  if (error) *error = S_ISREG(info.st_mode) && open_error != 0 ? open_error : EINVAL;
  return FileState::kUnreadable;
}

// The profile file is only ever written whole: bytes behind the counted
// records mean a damaged count, and records the count no longer reaches.
ProfileReadResult ReadProfileFile(const std::string& bytes, const SecretBox& secrets) {
  ProfileReadResult read = ReadProfile(bytes, secrets);
  if (read.error.empty() && read.trailing_bytes) read.error = kCannotLoadProfile;
  return read;
}

bool SameBytes(const std::string& path, const std::string& bytes) {
  auto other = ReadRegularFile(AT_FDCWD, path, bytes.size(), false);
  return other && *other == bytes;
}

}  // namespace

std::string CWathDoc::ProfilePath() const { return cache_dir_ + kProfileName; }
std::string CWathDoc::BackupPath() const { return cache_dir_ + kBackupName; }

std::string CWathDoc::KeepDamagedProfile(const std::string& bytes) {
  // One copy of each damaged content is enough, however often it is met.
  const std::string prefix = std::string(kProfileName) + kDamagedMarker;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(cache_dir_, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && SameBytes(entry.path().string(), bytes))
      return entry.path().string();
  }
  const std::time_t now = clock_.Now();
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = ProfilePath() + kDamagedMarker + stamp;
  for (int n = 1; n < 100; ++n) {
    const std::string path = n == 1 ? base : base + "-" + std::to_string(n);
    // An earlier copy is never overwritten.
    const int written = WriteNewFile(path, bytes);
    if (written == 0) return path;
    if (written != EEXIST) return {};
  }
  return {};
}

bool CWathDoc::RecoverFromBackup() {
  std::string profile;
  UniqueFd profile_fd;
  const FileState profile_state = ReadProfileBytes(ProfilePath(), profile, nullptr, &profile_fd);
  bool restored = false;
  startup_read_.reset();
  if (profile_state == FileState::kRead) startup_read_ = ReadProfileFile(profile, secrets_);
  const bool profile_whole = startup_read_ && startup_read_->error.empty();

  ended_improperly_ = std::filesystem::exists(BackupPath());
  if (ended_improperly_) {
    ui_.ShowMessage(
        "Tidelantern was improperly shut down. Your cache has been recovered, but if you "
        "experience problems when you send a Channel to the browser (it displays a message "
        "that it cannot find the Channel), just update the Channel again.",
        "Warning!", MessageIcon::Warning, MessageButtons::Ok);
    // The profile is newer than the backup: it is kept whenever it loads
    // whole. Saves never write an empty file (only a fresh start makes one,
    // and backs it up as it is), so an empty profile beside a backup with
    // records is one the crash emptied.
    const bool emptied = profile_state == FileState::kRead && profile.empty();
    std::string backup;
    if (ReadProfileBytes(BackupPath(), backup) == FileState::kRead &&
        (!profile_whole || (emptied && !backup.empty()))) {
      ProfileReadResult from_backup = ReadProfileFile(backup, secrets_);
      if (from_backup.error.empty()) {
        if (profile_state == FileState::kRead && !emptied) KeepDamagedProfile(profile);
        if (ReplaceFileAtomically(ProfilePath(), backup) == 0) {
          profile = std::move(backup);
          startup_read_ = std::move(from_backup);
          restored = true;
        }
      }
    }
  }
  // Only a whole profile becomes the backup: a damaged one must not replace
  // the copy that may still be whole.
  startup_backed_up_ = false;
  if (startup_read_ && startup_read_->error.empty()) {
    if (ended_improperly_ && SameBytes(BackupPath(), profile))
      // The backup left behind holds these bytes already: nothing was saved
      // in the run that ended, or it was just put back.
      startup_backed_up_ = true;
    else if (!restored)
      // Copied inside the kernel from the descriptor the bytes came from:
      // the same bytes, at a fraction of writing them out again.
      startup_backed_up_ = CopyFileAtomically(profile_fd.get(), BackupPath()) == 0;
    else
      startup_backed_up_ = ReplaceFileAtomically(BackupPath(), profile) == 0;
  }
  startup_bytes_ = startup_read_ ? std::optional<std::string>(std::move(profile)) : std::nullopt;
  return ended_improperly_;
}

void CWathDoc::RemoveBackup() {
  std::error_code ignored;
  std::filesystem::remove(BackupPath(), ignored);
}

bool CWathDoc::OpenProfile() {
  // The whole path: on a fresh system not even the working directory exists.
  MakePrivateDirectories(cache_dir_);
  RemoveStaleReplacements(ProfilePath());

  std::string bytes;
  std::optional<ProfileReadResult> read;
  // Whether the backup holds `bytes` already.
  bool backed_up = false;
  if (startup_read_) {
    bytes = std::move(*startup_bytes_);
    read = std::move(startup_read_);
    backed_up = startup_backed_up_;
    startup_read_.reset();
    startup_bytes_.reset();
  } else {
    int unreadable = 0;
    switch (ReadProfileBytes(ProfilePath(), bytes, &unreadable)) {
      case FileState::kRead:
        read = ReadProfileFile(bytes, secrets_);
        break;
      case FileState::kUnreadable:
        ui_.Tell(std::string(ProfileFileErrorText(unreadable, ProfileFileStep::kCreating)),
                 MessageIcon::Stop);
        return false;
      case FileState::kMissing: {
        UniqueFd fd(::open(ProfilePath().c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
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
        read = ProfileReadResult{};
        break;
      }
    }
  }

  loaded_whole_ = read->error.empty();
  AdoptLoaded(std::move(read->records));
  if (!loaded_whole_) {
    ui_.Tell(read->error, MessageIcon::Stop);
    const std::string kept = KeepDamagedProfile(bytes);
    if (!kept.empty())
      ui_.Tell("The damaged profile is kept as " + kept + ".", MessageIcon::Warning);
  }
  if (!read->unrevealed_passwords.empty())
    ui_.Tell(
        "The passwords of some Channels could not be read with your key; they are kept as "
        "they were stored. Please enter them again.",
        MessageIcon::Warning);
  if (loaded_whole_) {
    if (!backed_up) ReplaceFileAtomically(BackupPath(), bytes);
    if (ended_improperly_) ReconcileCache();
  }
  return true;
}

void CWathDoc::ReadSavedProfile() {
  std::string bytes;
  if (ReadProfileBytes(ProfilePath(), bytes) != FileState::kRead) return;
  ProfileReadResult read = ReadProfileFile(bytes, secrets_);
  loaded_whole_ = read.error.empty();
  if (!loaded_whole_) ui_.Tell(read.error, MessageIcon::Stop);
  AdoptLoaded(std::move(read.records));
}

bool CWathDoc::SaveProfile() {
  std::lock_guard guard(lock_);
  if (!modified_) return true;
  // Written as it is made: a large profile is never held in memory twice.
  const int error = ReplaceFileAtomically(ProfilePath(), [this](const ByteSink& sink) {
    ArchiveWriter out(sink);
    WriteProfile(out, items_, secrets_);
  });
  if (error != 0) return false;
  modified_ = false;
  // After a damaged load (the damaged file kept aside) the desktop goes on
  // with what could be read; once that is on disk whole it becomes the
  // backup that marks the running system.
  if (!loaded_whole_) {
    CopyFileAtomically(ProfilePath(), BackupPath());
    loaded_whole_ = true;
  }
  return true;
}

}  // namespace tl
