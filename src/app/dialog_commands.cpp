/*
 * Connects Setup, the item commands and About to handlers that work through a copy of the host
 * value. The objects it points to must therefore outlive the bindings, and so must the CommandSet,
 * which some handlers hold by reference. Item commands read the selection when they run, then call
 * after_command. The pop-up entries and the Delete key go through Trigger, so they obey the main
 * command's enabling rule.
 */
#include "app/dialog_commands.h"

#include <QAction>
#include <QShortcut>

#include "app/about_box.h"
#include "app/edit_commands.h"
#include "app/setup_sheet.h"

namespace tl::app {

void BindDialogCommands(CommandSet& commands, const DialogCommandHost& host) {
  // Builds a fresh context for each run. It dereferences doc and ui, so both must be set, whereas
  // after_command may be left empty.
  auto edit = [host] { return EditContext{*host.doc, *host.ui, host.window, host.capture}; };
  auto done = [host] {
    if (host.after_command) host.after_command();
  };

  commands.Bind(cmd::kSetup, [host] {
    const SetupOutcome outcome = OpenSetup(host.window, host.locations, host.secrets, *host.ui,
                                           *host.app, StandardFileDialogs(), host.notifier);
    // The first two callbacks depend on what the sheet reports; settings_changed is called after
    // every return from Setup. use_external_browser is read only now, after the sheet has closed.
    if (outcome.external_browser_changed && host.layout_changed)
      host.layout_changed(host.app->use_external_browser);
    if (outcome.browser_changed && host.browser_changed) host.browser_changed();
    if (host.settings_changed) host.settings_changed();
  });

  commands.Bind(cmd::kAddItem, [host, edit, done] {
    AddSubjectOrChannel(edit(), host.selected());
    done();
  });
  commands.Bind(cmd::kModifyProperties, [host, edit, done] {
    ModifyProperties(edit(), host.selected());
    done();
  });
  commands.Bind(cmd::kDeleteItem, [host, done] {
    host.doc->DeleteItem(host.selected());
    done();
  });
  commands.Bind(cmd::kMakeCurrent, [host, done] {
    host.doc->MakeVersionCurrent(host.selected());
    done();
  });
  commands.Bind(cmd::kCaptureChannel, [host, edit, done] {
    CaptureChannel(edit(), host.selected());
    done();
  });
  // The Delete key's hint, shown as menus show shortcuts.
  commands.Action(cmd::kDeleteItem)->setText(QStringLiteral("&Delete Subject or Channel\tDel"));
  // The tree's pop-up menus reach the same commands.
  commands.Bind(cmd::kPopupModify, [&commands] { commands.Trigger(cmd::kModifyProperties); });
  commands.Bind(cmd::kPopupDelete, [&commands] { commands.Trigger(cmd::kDeleteItem); });
  commands.Bind(cmd::kPopupMakeCurrent, [&commands] { commands.Trigger(cmd::kMakeCurrent); });
  // Evaluated at each Refresh, so the wording follows the selection. When no item is found, the
  // text falls back to "&Delete Channel".
  commands.SetTextRule(cmd::kPopupDelete, [host] {
    auto item = host.doc->FindItem(host.selected());
    return item && item->GetKind() == kind::kSubject ? QStringLiteral("&Delete Subject")
                                                     : QStringLiteral("&Delete Channel");
  });

  // Delete acts on the tree only: in the browser pane the key belongs to
  // the page being shown (a form field, for one).
  if (host.tree) {
    // The context covers the tree and its child widgets. The "\tDel" in the menu text above is
    // display only and registers no key, so this is where Delete gets its effect.
    auto* key = new QShortcut(QKeySequence(Qt::Key_Delete), host.tree, nullptr, nullptr,
                              Qt::WidgetWithChildrenShortcut);
    QObject::connect(key, &QShortcut::activated, host.tree,
                     [&commands] { commands.Trigger(cmd::kDeleteItem); });
  }

  commands.Bind(cmd::kAbout, [host] {
    AboutBox box(*host.app, host.window);
    box.exec();
  });
}

}  // namespace tl::app
