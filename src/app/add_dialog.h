// "Add Subject or Channel": what to add. "Create Subject" is always offered;
// the two Channel choices only when a Subject, Channel or page is selected.
// Then "Capture Channel from Browser" is preselected when the browser shows
// a web page, and "Define Channel Manually" when it shows anything else (a
// stored page, a help page), which could not be monitored.
//
// The import of a Subject asks where it goes with the same dialog: then only
// "Create Subject" and "Below Selection" are enabled, "Create Subject" chosen.
//
// Threads: the GUI thread.
#pragma once

#include <QDialog>
#include <optional>

#include "model/doc.h"
#include "model/export_import.h"

class QRadioButton;

namespace tl::app {

class AddDialog final : public QDialog {
  Q_OBJECT
 public:
  // `channel_choices`: the selected item is a Subject, Channel or page;
  // `web_page_shown`: the browser shows an http:// or https:// page.
  AddDialog(bool channel_choices, bool web_page_shown, QWidget* parent = nullptr);
  // The dialog as an import of a Subject shows it.
  static AddDialog* ForImport(QWidget* parent);
  AddChoice Choice() const;
  ImportChoice PlacementChoice() const;

  QRadioButton* subject_button() const { return subject_; }
  QRadioButton* capture_button() const { return capture_; }
  QRadioButton* manual_button() const { return manual_; }

 private:
  QRadioButton* subject_;
  QRadioButton* capture_;
  QRadioButton* manual_;
  QRadioButton* below_;
};

// The placement question of ImportFile, answered by the dialog.
ImportPlacementDialog ImportPlacementFromDialog(QWidget* parent);

// Whether the Channel choices are offered for the selected item.
bool OffersChannelChoices(const CWathDoc& doc, int selected);
// Whether a location is a web page: http:// or https://, in any case.
bool IsWebLocation(const std::string& location);

}  // namespace tl::app
