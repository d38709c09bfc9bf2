// The Edit menu's item commands with this program's dialogs: the "Add
// Subject or Channel" dialog, "Capture Channel from Browser" and the
// property sheet. The document decides and asks; these only collect input.
//
// Threads: the GUI thread.
#pragma once

#include <QWidget>
#include <functional>

#include "base/ui_port.h"
#include "model/doc.h"

namespace tl::app {

struct EditContext {
  CWathDoc& doc;
  UserInterfacePort& ui;
  QWidget* parent = nullptr;
  // The browser's current page (title and location) for a captured Channel.
  std::function<CaptureSource()> capture;
};

// "&Add Subject or Channel...": the Add dialog, then the chosen way of
// adding. The new Id, or kNoItem.
int AddSubjectOrChannel(const EditContext& context, int selected);
// "&Capture Channel from Browser": straight to the captured Channel.
int CaptureChannel(const EditContext& context, int selected);
// "&Modify Properties...".
void ModifyProperties(const EditContext& context, int selected);

}  // namespace tl::app
