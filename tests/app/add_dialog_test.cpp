// The Edit commands with their dialogs over a real document: the Add dialog's
// choices, capturing the browser's page, a new Channel starting from its
// Subject's properties, the Archive check against the stored versions, and
// the two confirmations.
#include "app/add_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "app/confirm_dialog.h"
#include "app/dialog_widgets.h"
#include "app/edit_commands.h"
#include "app/property_sheet.h"
#include "dialog_test_support.h"
#include "test_registry.h"

namespace tl::app::test {
namespace {

// Finds the button by its standard role, so it works for the Add dialog and the property sheet
// alike, whatever the button's text. The dialog must contain a QDialogButtonBox.
void Click(QWidget* dialog, QDialogButtonBox::StandardButton which) {
  dialog->findChild<QDialogButtonBox*>()->button(which)->click();
}

QLineEdit* Line(QWidget* w, const char* name) { return Find<QLineEdit>(w, name); }

// A sheet that fills the name and location as the user would type them.
PropertySheet Typing(std::string name, std::string location) {
  // Name and location are captured by copy because the returned function runs after Typing's own
  // parameters are gone. Returning true stands for closing the sheet with Ok.
  return [=](CProfile& record, SheetMode) {
    record.SetName(name);
    record.SetLocation(location);
    return true;
  };
}

}  // namespace

// Each private slot is run by Qt as a test of its own. The dialogs are modal, so a command returns
// only once its dialogs are closed; a test therefore hands OnNextModal its clicks and checks
// before it calls the command.
class AddDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void ChoicesFollowTheSelection() {
    DocFixture f;
    QVERIFY(!OffersChannelChoices(*f.doc, CWathDoc::kNoItem));
    const int subject =
        f.doc->AddItem(AddChoice::CreateSubject, CWathDoc::kNoItem, Typing("Sports", ""));
    const int channel =
        f.doc->AddItem(AddChoice::DefineManually, subject, Typing("Bulls", "http://example.com/"));
    // Builds an older version by hand: a bare new item becomes one through its kind and its
    // parent. It is the one selection here, besides none at all, that offers no Channel choices.
    auto version = f.doc->FindItem(f.doc->NewItem());
    version->SetKind(kind::kOlderSeen);
    version->SetParentId(channel);
    QVERIFY(OffersChannelChoices(*f.doc, subject));
    QVERIFY(OffersChannelChoices(*f.doc, channel));
    QVERIFY(!OffersChannelChoices(*f.doc, version->GetId()));

    // The first argument enables the two Channel choices, the second says whether capture may be
    // preselected. With the first false, the second has no effect and only a Subject can be
    // created.
    AddDialog none(false, true);
    QCOMPARE(none.windowTitle(), QStringLiteral("Add Subject or Channel"));
    QVERIFY(none.subject_button()->isEnabled() && none.subject_button()->isChecked());
    QVERIFY(!none.capture_button()->isEnabled() && !none.manual_button()->isEnabled());
    QCOMPARE(none.Choice(), AddChoice::CreateSubject);
    AddDialog some(true, true);
    QVERIFY(some.capture_button()->isEnabled() && some.capture_button()->isChecked());
    QCOMPARE(some.Choice(), AddChoice::CaptureFromBrowser);
    some.manual_button()->setChecked(true);
    QCOMPARE(some.Choice(), AddChoice::DefineManually);
    // Capture is the choice only for a page on the web.
    AddDialog stored(true, false);
    // A stored page only moves the preselection to the manual choice; the capture button can still
    // be picked.
    QVERIFY(stored.capture_button()->isEnabled());
    QCOMPARE(stored.Choice(), AddChoice::DefineManually);
  }

  void WebLocations() {
    // The scheme is compared without regard to case and must be complete: "httpx" begins with
    // "http" but is refused.
    const std::pair<const char*, bool> cases[] = {
        {"http://example.com/", true},
        {"HTTPS://example.com/a.htm", true},
        {"file:///home/u/Cache/a.htm", false},
        {"about:blank", false},
        {"", false},
        {"httpx://example.com/", false},
    };
    for (const auto& [location, web] : cases) QCOMPARE(IsWebLocation(location), web);
  }

  void ChannelStartsWithItsSubjectsProperties() {
    DocFixture f;
    // The last member supplies the browser's page. It is empty here, since neither addition
    // captures anything.
    EditContext context{*f.doc, f.ui, nullptr, {}};
    OnNextModal([](QWidget* add) {
      QVERIFY(Find<QRadioButton>(add, "createSubject")->isChecked());
      Click(add, QDialogButtonBox::Ok);
      // Set from inside the first handler, because the sheet opens only after the Add dialog has
      // closed. It must be in place before control returns to AddSubjectOrChannel, which would
      // otherwise wait on a sheet nobody answers.
      OnNextModal([](QWidget* sheet) {
        Line(sheet, "name")->setText("Sports");
        Find<QLineEdit>(sheet, "keywords")->setText("jazz");
        Find<QSpinBox>(sheet, "keepVersions")->setValue(7);
        Find<QCheckBox>(sheet, "newEmphasis")->setChecked(true);
        // Cleared, and a description is filled in, so that the Channel's sheet can show these two
        // are not taken over: there the box is checked again and the description is empty.
        Find<QCheckBox>(sheet, "inChannelGuide")->setChecked(false);
        Find<QPlainTextEdit>(sheet, "description")->setPlainText("About sports");
        Click(sheet, QDialogButtonBox::Ok);
      });
    });
    const int subject = AddSubjectOrChannel(context, CWathDoc::kNoItem);
    QVERIFY(subject != CWathDoc::kNoItem);
    QCOMPARE(f.doc->FindItem(subject)->GetKeywords(), std::string("jazz"));

    OnNextModal([](QWidget* add) {
      Find<QRadioButton>(add, "defineChannel")->setChecked(true);
      Click(add, QDialogButtonBox::Ok);
      OnNextModal([](QWidget* sheet) {
        // The pages open with the Subject's values, except what is the
        // Subject's own.
        QCOMPARE(Find<QLineEdit>(sheet, "keywords")->text(), QStringLiteral("jazz"));
        QCOMPARE(Find<QSpinBox>(sheet, "keepVersions")->value(), 7);
        QVERIFY(Find<QCheckBox>(sheet, "newEmphasis")->isChecked());
        QVERIFY(Find<QCheckBox>(sheet, "inChannelGuide")->isChecked());
        QVERIFY(Find<QPlainTextEdit>(sheet, "description")->toPlainText().isEmpty());
        QVERIFY(Line(sheet, "location")->text().isEmpty());
        QVERIFY(Line(sheet, "location")->isEnabled());
        Line(sheet, "name")->setText("Bulls");
        Line(sheet, "location")->setText("nba.example.com");
        Click(sheet, QDialogButtonBox::Ok);
      });
    });
    const int channel = AddSubjectOrChannel(context, subject);
    QVERIFY(channel != CWathDoc::kNoItem);
    // Reads the stored record rather than the sheet, which shows that the values taken from the
    // Subject are saved with the Channel even though the user never touched them.
    const ProfileValues v = f.doc->FindItem(channel)->Snapshot();
    QCOMPARE(v.ParentId, subject);
    QCOMPARE(v.Name, std::string("Bulls"));
    QCOMPARE(v.Location, std::string("http://nba.example.com/"));
    QCOMPARE(v.Keywords, std::string("jazz"));
    QCOMPARE(v.KeepVersions, 7);
    QCOMPARE(v.NewEmphasis, 1);
    QCOMPARE(v.InChannelGuide, 1);
    QCOMPARE(v.Description, std::string());
    QCOMPARE(v.Kind, kind::kNeverRetrieved);
  }

  void CaptureTakesTheBrowsersTitleAndLocation() {
    DocFixture f;
    EditContext context{*f.doc, f.ui, nullptr, [] {
                          return CaptureSource{"Box Scores", "http://example.com/scores.html"};
                        }};
    // Without a Subject to hold the Channel the command stops at a message. No handler is set
    // because no sheet opens.
    QCOMPARE(CaptureChannel(context, CWathDoc::kNoItem), CWathDoc::kNoItem);
    QCOMPARE(f.ui.Last(),
             QStringLiteral("Please add a subject before capturing a Channel from the browser."));

    const int subject =
        f.doc->AddItem(AddChoice::CreateSubject, CWathDoc::kNoItem, Typing("Sports", ""));
    QString shown_name, shown_location;
    // The handler only copies the texts out, and they are compared after the command returns.
    // Capturing by reference works because the sheet closes before these variables go out of
    // scope.
    OnNextModal([&](QWidget* sheet) {
      shown_name = Line(sheet, "name")->text();
      shown_location = Line(sheet, "location")->text();
      Click(sheet, QDialogButtonBox::Ok);
    });
    const int channel = CaptureChannel(context, subject);
    QCOMPARE(shown_name, QStringLiteral("Box Scores"));
    QCOMPARE(shown_location, QStringLiteral("http://example.com/scores.html"));
    QVERIFY(channel != CWathDoc::kNoItem);
    QCOMPARE(f.doc->FindItem(channel)->GetName(), std::string("Box Scores"));

    // Through the Add dialog, capturing is the preselected choice.
    OnNextModal([](QWidget* add) {
      // Ok is clicked without choosing anything, so the location in the next sheet proves that
      // capture was preselected.
      Click(add, QDialogButtonBox::Ok);
      OnNextModal([](QWidget* sheet) {
        QCOMPARE(Line(sheet, "location")->text(), QStringLiteral("http://example.com/scores.html"));
        Click(sheet, QDialogButtonBox::Cancel);
      });
    });
    QCOMPARE(AddSubjectOrChannel(context, channel), CWathDoc::kNoItem);
    // The Subject and the captured Channel: cancelling the sheet leaves no half-made item behind.
    QCOMPARE(f.doc->ItemCount(), std::size_t(2));

    // A stored page on show is nothing to capture: the manual choice comes
    // first and the sheet opens empty.
    EditContext stored{*f.doc, f.ui, nullptr, [] {
                         return CaptureSource{"Box Scores", "file:///home/u/Cache/Sp00/a00.htm"};
                       }};
    OnNextModal([](QWidget* add) {
      QVERIFY(Find<QRadioButton>(add, "defineChannel")->isChecked());
      Click(add, QDialogButtonBox::Ok);
      OnNextModal([](QWidget* sheet) {
        QVERIFY(Line(sheet, "location")->text().isEmpty());
        Click(sheet, QDialogButtonBox::Cancel);
      });
    });
    QCOMPARE(AddSubjectOrChannel(stored, channel), CWathDoc::kNoItem);
  }

  void ArchiveCheckCountsTheStoredOlderVersions() {
    DocFixture f;
    const int subject =
        f.doc->AddItem(AddChoice::CreateSubject, CWathDoc::kNoItem, Typing("Sports", ""));
    const int channel =
        f.doc->AddItem(AddChoice::DefineManually, subject, Typing("Bulls", "http://example.com/"));
    // The tag "04" alone tells the check that there are four older versions; the test stores no
    // version files.
    auto record = f.doc->FindItem(channel);
    record->SetUpdateState(state::kIdle);
    record->SetLastVersionTag("04");
    EditContext context{*f.doc, f.ui, nullptr, {}};
    OnNextModal([&f](QWidget* sheet) {
      // The cast is needed to reach tabs(), which a plain QWidget does not have.
      static_cast<PropertySheetDialog*>(sheet)->tabs()->setCurrentIndex(3);
      Find<QSpinBox>(sheet, "keepVersions")->setValue(3);
      Click(sheet, QDialogButtonBox::Ok);
      // A refused Ok leaves the sheet open, so the same handler can correct the value and click
      // again. The limit is inclusive: 3 is below the four versions and refused, 4 is accepted.
      QVERIFY(sheet->isVisible());
      QCOMPARE(f.ui.Last(), QStringLiteral("Maximum number of instances cannot be less than the "
                                           "current number of older versions (04)."));
      Find<QSpinBox>(sheet, "keepVersions")->setValue(4);
      Click(sheet, QDialogButtonBox::Ok);
    });
    ModifyProperties(context, channel);
    QCOMPARE(record->GetKeepVersions(), 4);
    // Changing only the number of versions to keep leaves the update state as it was.
    QCOMPARE(record->GetUpdateState(), state::kIdle);
  }

  void ConfirmationsShowTheirLinesAndButtons() {
    // A message that is not one of the known confirmations gives no answer and opens no dialog,
    // which is why no handler is set before it.
    QCOMPARE(PresentConfirmation(nullptr, "Other", "Tidelantern"), std::nullopt);
    for (bool yes : {true, false}) {
      OnNextModal([yes](QWidget* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Delete Confirmation"));
        // The text is split at its line feeds and the labels are numbered from 0, so name1 is the
        // second line, the item's name.
        QCOMPARE(Find<QLabel>(dialog, "name1")->text(), QStringLiteral("Sports News"));
        auto* yes_button = Find<QPushButton>(dialog, "yes");
        auto* no_button = Find<QPushButton>(dialog, "no");
        QCOMPARE(yes_button->text(), QStringLiteral("&Yes"));
        QCOMPARE(no_button->text(), QStringLiteral("&No"));
        // No is the default, so pressing Enter by habit does not delete anything.
        QVERIFY(no_button->isDefault());
        (yes ? yes_button : no_button)->click();
      });
      const auto answer = PresentConfirmation(
          nullptr, "Are you sure you want to delete\nSports News\nand all of its content?",
          "Delete Confirmation");
      // The handler clicks Yes in the first round and No in the second, so both buttons are shown
      // to return their own answer.
      QCOMPARE(answer, std::optional(yes ? MessageAnswer::Yes : MessageAnswer::No));
    }
    ConfirmDialog make_current(
        "Make Older Version Most Current",
        "Do you want to make this version:\n02 - [1997/05/06 - 10:30 AM]\nthe most current "
        "version of\nSports News\nNote:  All more recent versions will be deleted.");
    QStringList lines;
    // Labels without text are left out, so the comparison covers just the five lines of the
    // message, in order.
    for (auto* label : make_current.findChildren<QLabel*>())
      if (!label->text().isEmpty()) lines << label->text();
    QCOMPARE(lines,
             QStringList({"Do you want to make this version:", "02 - [1997/05/06 - 10:30 AM]",
                          "the most current version of", "Sports News",
                          "Note:  All more recent versions will be deleted."}));
    // Counted from 0, the fourth line is the item's name, and it is set in bold to stand out from
    // the sentence around it.
    QVERIFY(Find<QLabel>(&make_current, "name3")->font().bold());
  }
};

TL_GUI_TEST(AddDialogTest);

}  // namespace tl::app::test

#include "add_dialog_test.moc"
