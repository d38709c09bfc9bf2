/*
 * Runs the property sheet on a copy of a record and writes the result back only when the user
 * accepts. The dialog keeps one set of values that all pages share: each page loads from it, and
 * leaving a page stores into it and then checks it. Accepting repeats that for the other pages
 * before the dialog closes. The callable from MakePropertySheet ties this together: snapshot,
 * dialog, then a copy of the page fields into the record.
 */
#include "app/property_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialog_widgets.h"
#include "app/properties_general_page.h"
#include "app/properties_other_pages.h"
#include "app/properties_relevancy_page.h"
#include "app/properties_schedule_page.h"

namespace tl::app {

PropertySheetDialog::PropertySheetDialog(const ProfileValues& values, SheetMode mode,
                                         UserInterfacePort& ui, QWidget* parent)
    : QDialog(parent), values_(values), ui_(ui) {
  setWindowTitle(QStringLiteral("Properties"));
  setModal(true);
  tabs_ = new CheckedTabs;
  // The position in this list is also the tab index, by which LeavePage finds the page; the two
  // must stay in step.
  pages_ = {new PropertiesGeneralPage(mode), new PropertiesSchedulePage,
            new PropertiesRelevancyPage,     new PropertiesArchivePage,
            new PropertiesPresentationPage,  new PropertiesNotificationPage,
            new PropertiesUserIdPage,        new PropertiesPublishPage};
  for (PropertiesPage* page : pages_) {
    page->Load(values_);
    tabs_->addTab(page, page->Title());
  }
  tabs_->ShowPage(0);
  // Set after the first page is shown, so no page check can run while the sheet is being opened.
  tabs_->SetLeaveCheck([this](int leaving) { return LeavePage(leaving); });

  buttons_ = OkCancelButtons(this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons_);
  // Keeps the dialog at the size its layout asks for; the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Store comes first because Check judges the values, and it may correct them too. A false keeps
// the page open, but what was stored stays in values_. An index outside the pages, such as -1,
// makes at() throw.
bool PropertySheetDialog::LeavePage(int index) {
  PropertiesPage* page = pages_.at(static_cast<std::size_t>(index));
  page->Store(values_);
  return page->Check(values_, ui_);
}

void PropertySheetDialog::accept() {
  // The current page first, as leaving it; then every other page, so that
  // values that never passed a page (an imported record) are not stored
  // unchecked.
  const int current = tabs_->currentIndex();
  if (!LeavePage(current)) return;
  for (int index = 0; index < page_count(); ++index) {
    if (index == current) continue;
    // The page is brought up before its check, so that a message and the focus refer to something
    // the user can see. Starting from tab 2 the order is 2, 0, 1, 3 and so on; the first refusal
    // leaves that page showing and the dialog open.
    tabs_->ShowPage(index);
    if (!LeavePage(index)) return;
  }
  tabs_->ShowPage(current);
  QDialog::accept();
}

// Copies field by field rather than the whole record, so fields that no page edits keep whatever
// value they have by now, even if it changed while the dialog was open. A field added to a page
// must be added here too, or its edits are lost.
void CopyBackPageFields(const ProfileValues& e, CProfile& record) {
  record.WithLock([&e](ProfileValues& v) {
    // General
    v.Name = e.Name;
    v.Location = e.Location;
    v.Description = e.Description;
    v.FollowLinks = e.FollowLinks;
    v.LinkDepth = e.LinkDepth;
    v.FollowExternalLinks = e.FollowExternalLinks;
    v.ScheduleNewPages = e.ScheduleNewPages;
    // Schedule
    v.UpdateOnStartup = e.UpdateOnStartup;
    v.Scheduled = e.Scheduled;
    v.OnSunday = e.OnSunday;
    v.OnMonday = e.OnMonday;
    v.OnTuesday = e.OnTuesday;
    v.OnWednesday = e.OnWednesday;
    v.OnThursday = e.OnThursday;
    v.OnFriday = e.OnFriday;
    v.OnSaturday = e.OnSaturday;
    v.RepeatMode = e.RepeatMode;
    v.DailyHour = e.DailyHour;
    v.DailyMinute = e.DailyMinute;
    v.EveryHours = e.EveryHours;
    v.EveryMinutes = e.EveryMinutes;
    v.UseWindow = e.UseWindow;
    v.FromHour = e.FromHour;
    v.FromMinute = e.FromMinute;
    v.ToHour = e.ToHour;
    v.ToMinute = e.ToMinute;
    // Relevancy
    v.AlwaysRetrieve = e.AlwaysRetrieve;
    v.ChangeThreshold = e.ChangeThreshold;
    v.Keywords = e.Keywords;
    v.ChangeInText = e.ChangeInText;
    v.ChangeInLinks = e.ChangeInLinks;
    v.ChangeInImages = e.ChangeInImages;
    v.SearchText = e.SearchText;
    v.SearchLinks = e.SearchLinks;
    v.SearchImages = e.SearchImages;
    v.SearchTitle = e.SearchTitle;
    v.SearchComments = e.SearchComments;
    v.SearchOther = e.SearchOther;
    v.ExcludeMatching = e.ExcludeMatching;
    // Archive
    v.KeepVersions = e.KeepVersions;
    // Presentation
    v.GroupChanges = e.GroupChanges;
    v.NewBorder = e.NewBorder;
    v.NewBackground = e.NewBackground;
    v.NewEmphasis = e.NewEmphasis;
    v.DeletedBorder = e.DeletedBorder;
    v.DeletedBackground = e.DeletedBackground;
    v.DeletedStrikeout = e.DeletedStrikeout;
    // Notification
    v.NotifyOnScreen = e.NotifyOnScreen;
    v.NotifyEmail = e.NotifyEmail;
    v.NotifyPager = e.NotifyPager;
    // User ID
    v.UserId = e.UserId;
    v.Password = e.Password;
    v.PromptForLogin = e.PromptForLogin;
    // Publish
    v.InChannelGuide = e.InChannelGuide;
  });
}

PropertySheet MakePropertySheet(QWidget* parent, UserInterfacePort& ui) {
  // The port is captured by reference and the parent as a plain pointer, so both must outlive the
  // returned callable.
  return [parent, &ui](CProfile& record, SheetMode mode) {
    PropertySheetDialog dialog(record.Snapshot(), mode, ui, parent);
    // Any other way of closing the dialog leaves the record untouched.
    if (dialog.exec() != QDialog::Accepted) return false;
    CopyBackPageFields(dialog.values(), record);
    return true;
  };
}

}  // namespace tl::app
