#include "cli/session.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "model/export_import.h"
#include "model/profile_file.h"
#include "settings/locations.h"
#include "settings/settings_file.h"

namespace tl::cli {

Session::Session(const GlobalOptions& options) : options_(options), ui_(options.yes) {}

Session::~Session() { lock_.Release(); }

int Session::OpenSettingsOnly() {
  std::string key_error;
  secrets_ = OpenSecretBox(DefaultKeyFile(), &key_error);
  app_ = LoadSettings(DefaultSettingsLocations(options_.settings_file), secrets_.get());
  return kExitOk;
}

int Session::Open(bool read_only_command, bool monitoring, bool auto_update, bool forwardable) {
  std::string key_error;
  secrets_ = OpenSecretBox(DefaultKeyFile(), &key_error);
  if (!secrets_) {
    // Passwords are never stored in clear, so there is no going on without it.
    std::fprintf(stderr, "The password key cannot be used: %s\n", key_error.c_str());
    return kExitNothingDone;
  }
  app_ = LoadSettings(DefaultSettingsLocations(options_.settings_file), secrets_.get());
  doc_ = std::make_unique<CWathDoc>(doc_ui_, queue_, clock_, *secrets_, app_.cache_dir);
  tree_ = std::make_unique<TreeModel>(*doc_);

  switch (lock_.Acquire(app_.cache_dir, options_.wait && !read_only_command)) {
    case WorkdirLock::Result::kLocked:
      break;
    case WorkdirLock::Result::kBusy:
      if (read_only_command) {
        read_only_ = true;
        break;
      }
      if (forwardable) {
        remote_ = true;
        return kExitOk;
      }
      std::fputs(kWorkdirInUse, stderr);
      return kExitNothingDone;
    case WorkdirLock::Result::kFailed:
      std::fprintf(stderr, "The working directory %s cannot be used.\n", app_.cache_dir.c_str());
      return kExitNothingDone;
  }

  if (read_only_) {
    // The profile as last saved; nothing is written.
    std::ifstream in(doc_->ProfilePath(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ProfileReadResult read = ReadProfile(bytes.str(), *secrets_);
    if (!read.error.empty()) ui_.Tell(read.error, MessageIcon::Stop);
    doc_->AdoptLoaded(std::move(read.records));
  } else {
    doc_->RecoverFromBackup();
    doc_->BackUpProfile();
    if (!doc_->OpenProfile()) return kExitNothingDone;
    // Before the load pass, which fills the tree with what they bring.
    ImportInitialProfiles(*doc_, *secrets_);
    opened_ = true;
  }
  if (monitoring && !read_only_) {
    monitor_ =
        std::make_unique<Monitor>(*doc_, queue_, clock_, ui_, app_, auto_update, tree_.get());
    monitor_->view().SetPresenter([this](const TreeMessage& message) { Present(message); });
    monitor_->LoadPass();
  } else {
    doc_->LoadPass();
  }
  Drain();
  return kExitOk;
}

int Session::Close() {
  if (!opened_) return kExitOk;
  opened_ = false;
  if (monitor_) monitor_->Shutdown();
  Drain();
  if (doc_->ItemCount() > 0) doc_->DeleteMarkedItems();
  Drain();
  int status = kExitOk;
  if (!doc_->SaveProfile()) {
    std::fprintf(stderr, "The profile %s could not be saved.\n", doc_->ProfilePath().c_str());
    status = kExitNothingDone;
  } else {
    doc_->RemoveBackup();
  }
  lock_.Release();
  return status;
}

void Session::Drain() {
  // With a monitor its loop owns the queue: worker-done messages must reach
  // the scheduler.
  if (monitor_) {
    monitor_->view().ProcessPending();
    return;
  }
  for (auto& message : queue_.Take())
    if (!tree_->Apply(message)) Present(message);
}

void Session::Present(const TreeMessage& message) {
  const auto* show = std::get_if<MsgShowChannel>(&message);
  if (!show) return;
  ViewEnvironment env = ViewEnv();
  if (auto shown = ShowStored(env, CWathDoc::kNoItem, show->source, show->display))
    std::printf("%s\n", ShownPath(*shown).c_str());
}

ViewOptions Session::DefaultViewOptions() const {
  const auto& presentation = app_.settings.presentation;
  ViewOptions options;
  options.preference = static_cast<ViewMode>(presentation.view_preference);
  options.show_deleted = presentation.show_deleted_text;
  options.show_relevant = presentation.show_relevant_text;
  return options;
}

ViewEnvironment Session::ViewEnv() {
  return ViewEnvironment{*doc_, app_.working_dir, DefaultViewOptions()};
}

std::string ShownPath(const PaneDisplay& display) {
  return display.file.empty() ? display.url : display.file;
}

int Session::DepthOf(int id) const {
  auto& order = doc_->tree_order();
  if (!order.Contains(id)) return -1;
  int depth = 0;
  for (auto parent = order.Parent(id); parent && *parent != TreeOrder::kRoot;
       parent = order.Parent(*parent))
    ++depth;
  return depth;
}

}  // namespace tl::cli
