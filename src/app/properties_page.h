// One page of the item property sheet "Properties". A page shows some of
// the record's fields, writes them back into the values being edited, and
// checks them when the user leaves it.
//
// Threads: the GUI thread.
#pragma once

#include <QWidget>

#include "base/ui_port.h"
#include "model/profile.h"

namespace tl::app {

class PropertiesPage : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  virtual QString Title() const = 0;
  // Fills the controls from the values.
  virtual void Load(const ProfileValues& values) = 0;
  // Writes the controls into the values.
  virtual void Store(ProfileValues& values) const = 0;
  // Leaving the page: checks the values (after Store) and may correct them
  // (the General page's name and location, the trimmed keywords), showing
  // the corrections in its controls. Shows its message through `ui` and
  // answers false when the page must stay open.
  virtual bool Check(ProfileValues& values, UserInterfacePort& ui) {
    (void)values;
    (void)ui;
    return true;
  }
};

}  // namespace tl::app
