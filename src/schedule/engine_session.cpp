/*
 * Brings a working directory into use and closes it again. Start goes through steps that build on
 * each other: the key opens the settings, the settings name the directory, and its lock decides
 * between a writable and a read-only session. A writable session then opens the profile, with a
 * monitor if asked for, while a read-only one just loads the saved records. Shutdown has work only
 * after a writable Start that succeeded.
 */
#include "schedule/engine_session.h"

#include <fstream>
#include <sstream>

#include "model/export_import.h"
#include "model/profile_file.h"
#include "settings/locations.h"
#include "settings/settings_file.h"

namespace tl {

EngineSession::EngineSession(UserInterfacePort& ui, TreeMessageSink& sink, TreeMessageQueue& queue,
                             const Clock& clock)
    : ui_(ui), sink_(sink), queue_(queue), clock_(clock) {}

bool EngineSession::OpenKey(std::string* error) {
  std::string key_error;
  secrets_ = OpenSecretBox(DefaultKeyFile(), &key_error);
  // Passwords are never kept in clear, so there is no going on without it.
  if (!secrets_) *error = "The password key cannot be used: " + key_error;
  return secrets_ != nullptr;
}

void EngineSession::ReadSettings(const std::string& settings_file) {
  app_ = LoadSettings(DefaultSettingsLocations(settings_file), secrets_.get());
}

bool EngineSession::LockWorkingDir(const EngineStart& start, std::string* error) {
  // Waiting for the lock is pointless when a read-only session will do, so read_only_when_busy
  // overrules wait_for_lock.
  switch (lock_.Acquire(app_.cache_dir, start.wait_for_lock && !start.read_only_when_busy)) {
    case WorkdirLock::Result::kLocked:
      return true;
    case WorkdirLock::Result::kBusy:
      if (start.read_only_when_busy) {
        read_only_ = true;
        return true;
      }
      // Lets a directory in use be told apart from one that cannot be used, as both return false.
      busy_ = true;
      *error = kWorkdirInUse;
      return false;
    case WorkdirLock::Result::kFailed:
      break;
  }
  *error = "The working directory " + app_.cache_dir + " cannot be used.";
  return false;
}

bool EngineSession::Start(const EngineStart& start, std::string* error) {
  error->clear();
  if (!OpenKey(error)) return false;
  ReadSettings(start.settings_file);
  if (!LockWorkingDir(start, error)) return false;
  doc_ = std::make_unique<CWathDoc>(ui_, sink_, clock_, *secrets_, app_.cache_dir);
  tree_ = std::make_unique<TreeModel>(*doc_);

  if (read_only_) {
    // The profile as last saved; nothing is written.
    std::ifstream in(doc_->ProfilePath(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ProfileReadResult read = ReadProfile(bytes.str(), *secrets_);
    // A read error is shown but does not end the start; the session goes on with the records that
    // were read.
    if (!read.error.empty()) ui_.Tell(read.error, MessageIcon::Stop);
    doc_->AdoptLoaded(std::move(read.records));
    doc_->LoadPass();
    return true;
  }

  // What an unfinished run left behind is dealt with before this run makes its own backup.
  doc_->RecoverFromBackup();
  doc_->BackUpProfile();
  if (start.monitoring)
    monitor_ = std::make_unique<Monitor>(*doc_, queue_, clock_, ui_, app_,
                                         start.auto_update.value_or(app_.enable_monitor_on_startup),
                                         tree_.get());
  if (start.before_profile) start.before_profile();
  // opened_ is still false here, so a later Shutdown neither saves nor removes the backup.
  if (!doc_->OpenProfile()) return false;
  // Before the load pass, which puts what they bring into the tree.
  const std::vector<int> held_before = HeldCommandFileItems(*doc_);
  ImportInitialProfiles(*doc_, *secrets_);
  if (start.after_initial_profiles) start.after_initial_profiles(held_before);
  opened_ = true;
  if (monitor_)
    monitor_->LoadPass();
  else
    doc_->LoadPass();
  return true;
}

bool EngineSession::Shutdown(const EngineShutdownSteps& steps) {
  if (!opened_) return true;
  // Cleared first, so a second call returns true without doing anything.
  opened_ = false;
  const auto process = [&steps] {
    if (steps.process_messages) steps.process_messages();
  };
  process();
  // Saves what is known before a wait that may be long; the save after the wait takes in what the
  // workers' last messages changed.
  doc_->SaveProfile();
  // A caller's own wait replaces the monitor's Shutdown, so it must see to the workers itself.
  if (steps.wait_for_workers)
    steps.wait_for_workers();
  else if (monitor_)
    monitor_->Shutdown();
  process();
  doc_->SaveProfile();
  if (steps.before_deletions) steps.before_deletions();
  if (doc_->ItemCount() > 0) {
    doc_->DeleteMarkedItems();
    process();
  }
  // A profile that could not be saved keeps the backup, so the next start
  // knows this run did not end properly.
  const bool saved = doc_->SaveProfile();
  if (saved) doc_->RemoveBackup();
  // The lock is held until the last write is done, so another process cannot open the directory
  // halfway through.
  lock_.Release();
  return saved;
}

}  // namespace tl
