// The item property sheet "Properties": eight pages (General, Schedule,
// Relevancy, Archive, Presentation, Notification, User ID, Publish) over a
// copy of the record's values. Leaving a page runs its check; after a
// message the page stays open. The record itself changes only on OK, and
// then only in the fields the pages edit.
//
// Threads: the GUI thread.
#pragma once

#include <QDialog>
#include <vector>

#include "base/ui_port.h"
#include "model/doc.h"
#include "model/profile.h"

class QDialogButtonBox;

namespace tl::app {

class CheckedTabs;
class PropertiesPage;

class PropertySheetDialog final : public QDialog {
  Q_OBJECT
 public:
  PropertySheetDialog(const ProfileValues& values, SheetMode mode, UserInterfacePort& ui,
                      QWidget* parent = nullptr);

  // The values as the pages left them; meaningful after OK.
  const ProfileValues& values() const { return values_; }

  CheckedTabs* tabs() const { return tabs_; }
  PropertiesPage* page(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
  int page_count() const { return static_cast<int>(pages_.size()); }
  QDialogButtonBox* buttons() const { return buttons_; }

  void accept() override;

 private:
  bool LeavePage(int index);

  ProfileValues values_;
  UserInterfacePort& ui_;
  CheckedTabs* tabs_;
  QDialogButtonBox* buttons_;
  std::vector<PropertiesPage*> pages_;
};

// Copies what the pages edit from `edited` into `record` (under its lock);
// identity, storage names, state and statistics stay as they are.
void CopyBackPageFields(const ProfileValues& edited, CProfile& record);

// The sheet as the document's commands call it: shows the dialog over
// `parent` and copies back on OK.
PropertySheet MakePropertySheet(QWidget* parent, UserInterfacePort& ui);

}  // namespace tl::app
