/*
 * Works off the pending bits that mark items and the Channel Guide for notification.
 * RunMailAndPagerWorker first uses the program's idle status to settle an earlier hand-over, then
 * hands over at most one message, trying items in tree order before the Channel Guide. A message
 * that fails turns into an on-screen bit, or kPublishFailed for the Channel Guide, which
 * RunOnScreenWorker lists in its dialog. The workers communicate through these bits and an item's
 * LastError: an item's are changed under its record's lock, the Channel Guide's by atomic
 * operations.
 */
#include "notify/notify_workers.h"

#include <algorithm>
#include <cctype>

#include "base/text_limit.h"
#include "model/cache_layout.h"
#include "notify/notifier_protocol.h"

namespace tl {

namespace {

constexpr std::size_t kPagerCharacters = 255;
constexpr std::size_t kTrayTipCharacters = 63;
// The bits of an e-mail or page still to send or handed over.
constexpr int kMailBits = notify_bit::kEmail | notify_bit::kPager | notify_bit::kEmailHandedOver |
                          notify_bit::kPagerHandedOver;

bool EmailSettingsComplete(const NotifySettings& s) {
  return !s.email.mail_server.empty() && !s.email.mail_to.empty() && !s.email.user_name.empty();
}

// The password may be empty; the phone, pager id and script may not.
bool PagerSettingsComplete(const NotifySettings& s) {
  return !s.pager.phone.empty() && !s.pager.pager_id.empty() && !s.pager.script.empty();
}

int SendMailTo(NotifierClient& client, const NotifySettings& s, const std::string& subject,
               const std::string& body) {
  return client.SendMail(kMailKind, subject, body, s.email.mail_server, 1, s.email.mail_to,
                         s.email.user_name, "");
}

// Files the pager settings under the same book and user names that SendPage is given afterwards,
// so the call has to come before the page.
void AddPagerUser(NotifierClient& client, const NotifySettings& s) {
  client.AddUserToBook(kNotifyBook, kNotifyUser, s.pager.phone, s.pager.pager_id,
                       s.pager.password.clear, s.pager.script);
}

// Every item in tree order when a record's NotifyPending holds one of
// `bits`, else none. Most ticks find nothing pending: the look at the
// records spares them putting a large tree in order.
std::vector<std::shared_ptr<CProfile>> ItemsInTreeOrderIfPending(CWathDoc& doc, int bits) {
  // One match is enough to return the whole list, so it also holds items without the bits and
  // callers test each record again.
  for (const auto& item : doc.Items())
    if (item->GetNotifyPending() & bits) return ItemsInTreeOrder(doc);
  return {};
}

bool ContainsFailed(const std::string& status) {
  std::string lower = status;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("failed") != std::string::npos;
}

// A publish e-mail or page that could not be handed over, or whose sending
// failed, drops the pending publish notifications and is marked failed, so
// the on-screen worker tells of it.
void PublishNotificationFailed(PublishNotifications& publish) {
  publish.pending.store(notify_bit::kPublishFailed);
}

// The outcome of the one message handed over: the first item's in tree
// order, else the Channel Guide's.
void ExamineHandOver(CWathDoc& doc, const std::vector<std::shared_ptr<CProfile>>& items,
                     PublishNotifications& publish, const std::string& status) {
  const bool failed = ContainsFailed(status);
  for (const auto& item : items) {
    const bool examined = item->WithLock([&](ProfileValues& v) {
      if ((v.NotifyPending & (notify_bit::kEmailHandedOver | notify_bit::kPagerHandedOver)) == 0)
        return false;
      // One bit is settled per call, the e-mail's first: with both set, 0x300 becomes 0x200 and
      // the page waits for a later run.
      const bool email = (v.NotifyPending & notify_bit::kEmailHandedOver) != 0;
      if (failed) {
        // Skipping 8 characters removes the word "Inactive": for a page, "Inactive - Dial failed"
        // gives "*** Pager notification not sent - Dial failed". The min keeps substr from
        // throwing on a shorter status.
        v.LastError = std::string(email ? "*** E-mail notification not sent"
                                        : "*** Pager notification not sent") +
                      status.substr(std::min<std::size_t>(8, status.size()));
        v.NotifyPending |= notify_bit::kOnScreen;
      }
      v.NotifyPending &= ~(email ? notify_bit::kEmailHandedOver : notify_bit::kPagerHandedOver);
      return true;
    });
    if (examined) {
      doc.SetModified();
      return;
    }
  }
  const int handed =
      publish.pending.load() & (notify_bit::kEmailHandedOver | notify_bit::kPagerHandedOver);
  if (handed == 0) return;
  if (failed)
    PublishNotificationFailed(publish);
  else
    publish.pending.fetch_and(~handed);
}

// A message that could not be handed over becomes an on-screen notification.
void NotHandedOver(CWathDoc& doc, CProfile& item, const std::string& error, int handed_bit) {
  item.WithLock([&](ProfileValues& v) {
    v.LastError = error;
    // Dropping kListedOnScreen lets an item already listed in the current on-screen run be listed
    // again, now with this error.
    v.NotifyPending &= ~(notify_bit::kListedOnScreen | handed_bit);
    v.NotifyPending |= notify_bit::kOnScreen;
  });
  doc.SetModified();
}

// Moves `pending_bit` to `handed_bit`; false when the bit was not pending.
bool TakePending(CWathDoc& doc, CProfile& item, int pending_bit, int handed_bit) {
  // The test and the move happen under one lock, so a bit cleared since the caller's snapshot is
  // not handed over, and other bits set meanwhile are kept.
  const bool taken = item.WithLock([&](ProfileValues& v) {
    if ((v.NotifyPending & pending_bit) == 0) return false;
    v.NotifyPending = (v.NotifyPending & ~pending_bit) | handed_bit;
    return true;
  });
  if (taken) doc.SetModified();
  return taken;
}

// Tries the e-mail, then the page, and stops at the first hand-over, so an item wanting both needs
// two runs. With 0x006 and incomplete e-mail settings, TakePending gives 0x104 and NotHandedOver
// 0x005; the page then follows in the same call, leaving 0x201 when it is accepted.
bool DeliverItem(const NotifyContext& context, const NotifySettings& s, CProfile& item) {
  CWathDoc& doc = *context.doc;
  NotifierClient& client = *context.client;
  const ProfileValues v = item.Snapshot();
  const bool warn = v.ConsecutiveFailures >= s.warning_count;
  const std::string message = v.Description.empty() ? v.Name : v.Description;

  if (v.NotifyPending & notify_bit::kEmail) {
    std::string subject = s.app_title + " - " + v.Name;
    std::string body = message + "\r\n\r\n" + v.Location + "\r\n";
    if (warn) {
      subject += " (ERROR)";
      body += "\r\n" + v.LastError + "\r\n";
    }
    if (TakePending(doc, item, notify_bit::kEmail, notify_bit::kEmailHandedOver)) {
      std::string error;
      if (!EmailSettingsComplete(s))
        error = "*** E-mail notification parameters not defined properly.  Please use File Setup.";
      else if (SendMailTo(client, s, subject, body) == 1)
        return true;
      else
        error = "*** E-mail notification not sent.";
      NotHandedOver(doc, item, error, notify_bit::kEmailHandedOver);
    }
  }

  if (v.NotifyPending & notify_bit::kPager) {
    const std::string text =
        CutToCharacters(s.app_title + (warn ? " Error: " : " ") + message, kPagerCharacters);
    AddPagerUser(client, s);
    if (TakePending(doc, item, notify_bit::kPager, notify_bit::kPagerHandedOver)) {
      std::string error;
      if (!PagerSettingsComplete(s))
        error = "*** Pager notification parameters not defined properly.  Please use File Setup.";
      else if (client.SendPage(kNotifyBook, kNotifyUser, text) == 1)
        return true;
      else
        error = "*** Pager notification not sent.";
      NotHandedOver(doc, item, error, notify_bit::kPagerHandedOver);
    }
  }
  return false;
}

// A page is looked at only when no e-mail is pending, so with both asked for it goes in a later
// run, and only if the e-mail did not fail.
bool DeliverPublish(const NotifyContext& context, const NotifySettings& s) {
  PublishNotifications& publish = *context.publish;
  NotifierClient& client = *context.client;
  const int pending = publish.pending.load();
  const bool out_of_disk = publish.out_of_disk.load();
  if (pending & notify_bit::kEmail) {
    const std::string subject = out_of_disk ? "" : s.app_title + " - The Channel Guide Completed";
    const std::string body = subject + "\r\n\r\n" + s.publish_message + "\r\n";
    publish.pending.fetch_and(~notify_bit::kEmail);
    if (EmailSettingsComplete(s) && SendMailTo(client, s, subject, body) == 1) {
      publish.pending.fetch_or(notify_bit::kEmailHandedOver);
      return true;
    }
    PublishNotificationFailed(publish);
  } else if (pending & notify_bit::kPager) {
    const std::string text = CutToCharacters(
        out_of_disk ? "" : "Tidelantern: The Channel Guide is published.", kPagerCharacters);
    AddPagerUser(client, s);
    publish.pending.fetch_and(~notify_bit::kPager);
    if (PagerSettingsComplete(s) && client.SendPage(kNotifyBook, kNotifyUser, text) == 1) {
      publish.pending.fetch_or(notify_bit::kPagerHandedOver);
      return true;
    }
    PublishNotificationFailed(publish);
  }
  return false;
}

}  // namespace

NotifySettings NotifySettingsFrom(const AppValues& app) {
  NotifySettings s;
  s.app_title = app.app_title;
  s.email = app.settings.email;
  s.pager = app.settings.pager;
  s.warning_count = app.warning_count;
  s.publish_message = app.settings.publish.publish_message;
  return s;
}

void PublishNotifications::Raise(const PublishSettings& publish, bool out_of_disk_on_publish) {
  // Stored before the pending bits are raised, so a worker that sees the new bits also reads the
  // matching reason.
  out_of_disk = out_of_disk_on_publish;
  pending.fetch_or((publish.notify_on_screen ? notify_bit::kOnScreen : 0) |
                   (publish.notify_email ? notify_bit::kEmail : 0) |
                   (publish.notify_pager ? notify_bit::kPager : 0));
}

// With a tree order of 7, 3 and records 3, 5, 7 the result is 7, 3, 5. The Ids may be sorted only
// after the tree's items are collected, since sorting destroys the tree order. An Id without a
// record is skipped.
std::vector<std::shared_ptr<CProfile>> ItemsInTreeOrder(CWathDoc& doc) {
  std::vector<int> shown = doc.tree_order().Walk();
  std::vector<std::shared_ptr<CProfile>> items;
  items.reserve(shown.size());
  for (int id : shown)
    if (auto item = doc.FindItem(id)) items.push_back(std::move(item));
  // A sorted list of the Ids in the tree, not a hash set: a large tree is
  // walked on every tick that finds something pending.
  std::sort(shown.begin(), shown.end());
  for (auto& item : doc.Items())
    if (!std::binary_search(shown.begin(), shown.end(), item->GetId()))
      items.push_back(std::move(item));
  return items;
}

MailRunResult RunMailAndPagerWorker(const NotifyContext& context, const NotifySettings& s) {
  const std::string status = context.client->SettledStatus();
  if (!NotifierIdle(status)) return MailRunResult::kProgramBusy;
  const auto items = ItemsInTreeOrderIfPending(*context.doc, kMailBits);
  // Has to precede the loop: the status was read before anything new is sent, so it can only speak
  // of an earlier message, not of one handed over below.
  ExamineHandOver(*context.doc, items, *context.publish, status);
  for (const auto& item : items) {
    // Older versions are not sent, though ExamineHandOver still settles one that carries a
    // handed-over bit.
    if (kind::IsOlderVersion(item->GetKind())) continue;
    if (DeliverItem(context, s, *item)) return MailRunResult::kHandedOver;
  }
  return DeliverPublish(context, s) ? MailRunResult::kHandedOver : MailRunResult::kNothingSent;
}

// Handed-over bits count as well, which keeps DeliverUntilSettled going until the last outcome is
// examined. Older versions are left out because RunMailAndPagerWorker does not send them, so a
// pending bit of theirs would hold up the loop in vain.
bool MailOrPagerPending(const NotifyContext& context) {
  if (context.publish->pending.load() & kMailBits) return true;
  for (const auto& item : context.doc->Items())
    if (!kind::IsOlderVersion(item->GetKind()) && (item->GetNotifyPending() & kMailBits))
      return true;
  return false;
}

namespace {

// One pass of the on-screen worker: lists every newly pending item; the
// number of entries listed.
int ListPending(const NotifyContext& context, const NotifySettings& s, std::time_t now,
                std::vector<std::string>& log) {
  const std::string stamp = FormatStamp(static_cast<std::int32_t>(now));
  int count = 0;
  const auto items = ItemsInTreeOrderIfPending(*context.doc, notify_bit::kOnScreen);
  for (const auto& item : items) {
    const bool changed = item->WithLock([&](ProfileValues& v) {
      // An item already listed in this run is passed over until the final clearing, which is what
      // lets the caller's loop reach a count of 0.
      if ((v.NotifyPending & notify_bit::kOnScreen) == 0 ||
          (v.NotifyPending & notify_bit::kListedOnScreen))
        return false;
      if (kind::IsOlderVersion(v.Kind)) {
        // Keeps only the bits in 0x07E, so 0x103 becomes 0x002. The item is changed but not
        // counted, so it opens no dialog by itself.
        v.NotifyPending &= ~(notify_bit::kOnScreen | notify_bit::kListedOnScreen | ~0xFF);
        return true;
      }
      ++count;
      v.NotifyPending |= notify_bit::kListedOnScreen;
      // The two prefixes match the error texts that DeliverItem and ExamineHandOver write to
      // LastError. A change of wording there has to be made here too, or such a failure would be
      // listed as an ordinary change.
      if (v.ConsecutiveFailures >= s.warning_count ||
          v.LastError.starts_with("*** Pager notification") ||
          v.LastError.starts_with("*** E-mail notification")) {
        log.push_back(stamp + " -- " + v.Name);
        log.push_back("\t" + v.LastError);
      } else {
        log.push_back(FormatStamp(v.LastChangeTime) + " -- " + v.Name);
      }
      return true;
    });
    if (changed) context.doc->SetModified();
  }

  PublishNotifications& publish = *context.publish;
  const int pending = publish.pending.load();
  if (pending & (notify_bit::kOnScreen | notify_bit::kPublishFailed)) {
    if (pending & notify_bit::kPublishFailed)
      log.push_back(stamp + " -- *** Publish E-Mail/Pager notification failed ***");
    else if (publish.out_of_disk.load())
      log.push_back(stamp +
                    " -- *** Out of disk space, the Channel Guide cannot be published. *** "
                    "Description: " +
                    s.publish_message);
    else
      log.push_back(
          stamp + " -- *** The Channel Guide is published. *** Description: " + s.publish_message);
    // Cleared as soon as it is listed: the Channel Guide has no listed mark, since bit 0x080 means
    // kPublishFailed here.
    publish.pending.fetch_and(~(notify_bit::kOnScreen | notify_bit::kPublishFailed));
    ++count;
  }
  return count;
}

}  // namespace

bool RunOnScreenWorker(const NotifyContext& context, const NotifySettings& s) {
  OnScreenPort& screen = *context.screen;
  const std::time_t now = context.doc->clock().Now();
  bool shown = false;
  // A dialog may stay open for long, so another pass picks up what became pending meanwhile, until
  // a pass lists nothing.
  while (true) {
    std::vector<std::string> log;
    const int count = ListPending(context, s, now, log);
    if (count == 0) break;
    shown = true;
    screen.SetNotificationOpen(true);
    // Remembered for the whole pass, so the tray icon is restored exactly when it was changed,
    // even if the window's state changes while the dialog is open.
    const bool tray_notice = screen.MainWindowHidden();
    if (tray_notice) {
      const std::string tip =
          count == 1 ? s.app_title + " - 1 New Channel Found"
                     : s.app_title + " - " + std::to_string(count) + " New Channels Found";
      screen.ShowTrayNotice(CutToCharacters(tip, kTrayTipCharacters));
    }
    screen.ShowNotification(s.app_title + " Notification", log);
    if (tray_notice) screen.RestoreTray();
    screen.SetNotificationOpen(false);
  }
  if (shown) {
    // Hand-overs whose outcome is not known yet keep their bits, so a
    // failure reported later still reaches the user.
    for (const auto& item : context.doc->Items())
      item->WithLock([](ProfileValues& v) {
        // Keeps the bits in 0x37E: 0x183 becomes 0x102, with the e-mail request and the earlier
        // hand-over still in place. Clearing kListedOnScreen lets a later run list the item again.
        v.NotifyPending &= ~(notify_bit::kOnScreen | notify_bit::kListedOnScreen | ~0x3FF);
      });
    context.doc->SetModified();
  }
  return shown;
}

}  // namespace tl
