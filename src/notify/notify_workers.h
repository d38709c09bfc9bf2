// The two notification workers. An update or a publication only sets
// pending bits; the on-screen worker lists the pending items in the
// "Notification" dialog, and the mail and pager worker hands one e-mail or
// page per run to the notification program and, in a later run, examines
// its outcome.
//
// Pending bits of an item (NotifyPending): 0x001 on-screen, 0x002 e-mail,
// 0x004 page; 0x080 listed by the on-screen worker in its current run; 0x100
// e-mail and 0x200 page handed over, outcome not yet known.
//
// Threads: each Run function runs on its worker's thread; they change
// records only under their locks and never hold one while calling the
// notification program or the port.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "model/doc.h"
#include "notify/notifier_client.h"
#include "notify/onscreen_port.h"
#include "settings/app_values.h"

namespace tl {

// The workers' own bits beside notify_bit::kOnScreen, kEmail and kPager.
namespace notify_bit {
inline constexpr int kListedOnScreen = 0x080;
inline constexpr int kEmailHandedOver = 0x100;
inline constexpr int kPagerHandedOver = 0x200;
// Of the Channel Guide's bits, which are otherwise an item's: a publish
// e-mail or page failed (not handed over, or its sending failed).
inline constexpr int kPublishFailed = 0x080;
}  // namespace notify_bit

// The settings a run uses, copied when the run starts.
struct NotifySettings {
  std::string app_title = "Tidelantern";
  EmailSettings email;
  PagerSettings pager;
  int warning_count = 10;
  std::string publish_message;
};

NotifySettings NotifySettingsFrom(const AppValues& app);

// The Channel Guide's notifications: the pending bits above, and whether
// publishing stopped for lack of disk space. Any thread.
struct PublishNotifications {
  std::atomic<int> pending{0};
  std::atomic<bool> out_of_disk{false};

  // Publishing ended: one bit for each notification the Publish settings ask for.
  void Raise(const PublishSettings& publish, bool out_of_disk_on_publish);
};

struct NotifyContext {
  CWathDoc* doc = nullptr;
  NotifierClient* client = nullptr;
  PublishNotifications* publish = nullptr;
  OnScreenPort* screen = nullptr;  // the on-screen worker only
};

// What one run of the mail and pager worker did.
enum class MailRunResult {
  kProgramBusy,  // the program was busy or its status unreadable: nothing done
  kHandedOver,   // one message went to the program
  kNothingSent,  // nothing (more) to hand over
};

MailRunResult RunMailAndPagerWorker(const NotifyContext& context, const NotifySettings& settings);

// One run of the on-screen worker: shows dialogs until nothing new is
// pending; true when something was shown.
bool RunOnScreenWorker(const NotifyContext& context, const NotifySettings& settings);

// True while an item (or the Channel Guide) still has an e-mail or page
// pending or handed over without a known outcome.
bool MailOrPagerPending(const NotifyContext& context);

// Every item in tree order, then the ones the tree does not show in table order.
std::vector<std::shared_ptr<CProfile>> ItemsInTreeOrder(CWathDoc& doc);

}  // namespace tl
