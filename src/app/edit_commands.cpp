#include "app/edit_commands.h"

#include "app/add_dialog.h"
#include "app/property_sheet.h"

namespace tl::app {

namespace {

CaptureSource Captured(const EditContext& context) {
  return context.capture ? context.capture() : CaptureSource{};
}

}  // namespace

int AddSubjectOrChannel(const EditContext& context, int selected) {
  // The page on show when the command was chosen, not whatever the browser
  // went on to load while the dialog was open.
  const CaptureSource source = Captured(context);
  AddDialog dialog(OffersChannelChoices(context.doc, selected), IsWebLocation(source.location),
                   context.parent);
  if (dialog.exec() != QDialog::Accepted) return CWathDoc::kNoItem;
  return context.doc.AddItem(dialog.Choice(), selected,
                             MakePropertySheet(context.parent, context.ui), source);
}

int CaptureChannel(const EditContext& context, int selected) {
  return context.doc.AddItem(AddChoice::CaptureFromBrowser, selected,
                             MakePropertySheet(context.parent, context.ui), Captured(context));
}

void ModifyProperties(const EditContext& context, int selected) {
  context.doc.EditProperties(selected, MakePropertySheet(context.parent, context.ui));
}

}  // namespace tl::app
