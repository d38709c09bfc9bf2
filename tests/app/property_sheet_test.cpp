// The item property sheet: every page check stops the user on its page with
// its message, the General page normalises what it accepts, and the record
// changes only on OK and only in the fields the pages edit.
#include "app/property_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "app/dialog_widgets.h"
#include "app/properties_general_page.h"
#include "app/properties_other_pages.h"
#include "app/properties_relevancy_page.h"
#include "app/properties_schedule_page.h"
#include "dialog_test_support.h"
#include "test_registry.h"

namespace tl::app::test {
namespace {

// Positions of the tabs, in the order PagesInOrder checks. The last tab, Publish, has no name here
// because no test opens it by index.
enum Page { kGeneral, kSchedule, kRelevancy, kArchive, kPresentation, kNotification, kUserId };

// A Channel record that passes every page's check, so that in a test which spoils one field only
// that field can be refused. The version tag "03" is the count of older versions that the Archive
// case runs up against.
ProfileValues ChannelValues() {
  CProfile record(4);
  record.WithLock([](ProfileValues& v) {
    v.Name = "News";
    v.Location = "http://example.com/";
    v.LastVersionTag = "03";
    v.Kind = kind::kSeen;
  });
  return record.Snapshot();
}

QLineEdit* Line(QWidget* w, const char* name) { return Find<QLineEdit>(w, name); }
QCheckBox* Tick(QWidget* w, const char* name) { return Find<QCheckBox>(w, name); }
// The cast is unchecked: it holds only while kSchedule is the index of the schedule page.
PropertiesSchedulePage* Schedule(PropertySheetDialog& d) {
  return static_cast<PropertiesSchedulePage*>(d.page(kSchedule));
}

// Turns on the scheduled mode and its Every choice before filling in the interval, so that the
// interval is what the page's check looks at.
void EverySchedule(PropertySheetDialog& d, int hours, int minutes) {
  Schedule(d)->scheduled_button()->setChecked(true);
  Schedule(d)->every_button()->setChecked(true);
  Schedule(d)->every_hours()->SetValue(hours);
  Schedule(d)->every_minutes()->SetValue(minutes);
}

// Presses the real button, so the dialog goes through the same path as for a user. The dialog must
// have a button box that contains the asked button, since neither lookup is tested for null.
void ClickButton(QWidget* dialog, QDialogButtonBox::StandardButton which) {
  dialog->findChild<QDialogButtonBox*>()->button(which)->click();
}

// One way to spoil a page: the edit is made on a fresh sheet with that page showing, and the
// message must match in full. The name only labels a failure.
struct CheckCase {
  const char* name;
  Page page;
  std::function<void(PropertySheetDialog&)> edit;
  const char* message;
};

}  // namespace

class PropertySheetTest : public QObject {
  Q_OBJECT
 private slots:
  // The page indexes used throughout these tests rest on this order. A tab that is moved or
  // inserted has to be changed here and in the enum together.
  void PagesInOrder() {
    RecordingPort ui;
    PropertySheetDialog sheet(ChannelValues(), SheetMode::Channel, ui);
    QCOMPARE(sheet.windowTitle(), QStringLiteral("Properties"));
    QStringList titles;
    for (int i = 0; i < sheet.tabs()->count(); ++i) titles << sheet.tabs()->tabText(i);
    QCOMPARE(titles, QStringList({"General", "Schedule", "Relevancy", "Archive", "Presentation",
                                  "Notification", "User ID", "Publish"}));
    auto* relevancy = static_cast<PropertiesRelevancyPage*>(sheet.page(kRelevancy));
    QCOMPARE(relevancy->note()->text(),
             QStringLiteral("Tidelantern  normally checks the Channel's date and size to quickly "
                            "determine if it's up-to-date before retrieving the Channel."));
  }

  // For each case the check is met twice, first by trying to leave the page and then by pressing
  // OK. Both must refuse with the same message.
  void EveryPageCheckKeepsItsPageWithItsMessage() {
    const std::vector<CheckCase> cases = {
        {"blank name", kGeneral, [](auto& d) { Line(&d, "name")->setText("   "); },
         "Subject Name is required."},
        {"no location", kGeneral, [](auto& d) { Line(&d, "location")->setText(" / /"); },
         "Channel Location is required."},
        {"file scheme", kGeneral,
         [](auto& d) { Line(&d, "location")->setText("ftp://example.com/"); },
         "Channel Location must begin with 'http://'."},
        {"every zero", kSchedule, [](auto& d) { EverySchedule(d, 0, 0); },
         "The 'Every' time cannot be set to 0:00."},
        {"from after to", kSchedule,
         [](auto& d) {
           // The interval of 1:30 is valid by itself, so the refusal can come only from the
           // window, which runs from 18 back to 8.
           EverySchedule(d, 1, 30);
           Schedule(d)->window_box()->setChecked(true);
           Schedule(d)->from_hour()->SetValue(18);
           Schedule(d)->to_hour()->SetValue(8);
         },
         "The 'From/To' time range is incorrect."},
        {"from equals to", kSchedule,
         [](auto& d) {
           // From 9 to 9 is refused as well: the start has to lie before the end, not merely at or
           // before it.
           EverySchedule(d, 1, 0);
           Schedule(d)->window_box()->setChecked(true);
           Schedule(d)->from_hour()->SetValue(9);
           Schedule(d)->to_hour()->SetValue(9);
         },
         "The 'From/To' time range is incorrect."},
        {"odd quotes", kRelevancy,
         [](auto& d) { Line(&d, "keywords")->setText("\"Chicago Bulls"); },
         "Matching quotes not found."},
        {"operator first", kRelevancy, [](auto& d) { Line(&d, "keywords")->setText("AND music"); },
         "AND/OR/AND NOT operators cannot be used at the beginning of the keywords."},
        {"operator last", kRelevancy, [](auto& d) { Line(&d, "keywords")->setText("music AND"); },
         "AND/OR/AND NOT operators cannot be used at the end of the keywords."},
        {"two operators", kRelevancy,
         [](auto& d) { Line(&d, "keywords")->setText("music AND OR jazz"); },
         "Missing keyword between AND/OR operators."},
        {"NOT without AND", kRelevancy,
         [](auto& d) { Line(&d, "keywords")->setText("music NOT jazz"); },
         "NOT must follow an AND operator."},
        {"AND NOT at the end", kRelevancy,
         [](auto& d) { Line(&d, "keywords")->setText("music AND NOT"); },
         "AND/OR/AND NOT operators cannot be used at the end of the keywords."},
        {"keep below older versions", kArchive,
         [](auto& d) { Find<QSpinBox>(&d, "keepVersions")->setValue(2); },
         "Maximum number of instances cannot be less than the current number of older versions "
         "(03)."},
        {"no new-information highlight", kPresentation,
         [](auto& d) {
           // All three boxes must be cleared, because one that is left ticked is enough for the
           // page to be accepted.
           for (auto* name : {"newBorder", "newBackground", "newEmphasis"})
             Tick(&d, name)->setChecked(false);
         },
         "Please select at least one of: Border, Color or Emphasize."},
        {"no deleted-information highlight", kPresentation,
         [](auto& d) {
           for (auto* name : {"deletedBorder", "deletedBackground", "deletedStrikeout"})
             Tick(&d, name)->setChecked(false);
         },
         "Please select at least one of: Border, Color or Strike-out."},
        {"password typed differently", kUserId,
         [](auto& d) {
           // The two entries differ only in the case of the last letter, so the comparison has to
           // be case-sensitive. A user id is given to keep the other password check out of the
           // way.
           Line(&d, "userId")->setText("ann");
           Line(&d, "password")->setText("secret");
           Line(&d, "confirmation")->setText("secreT");
         },
         "Password verification failed. Please re-enter the password."},
        {"password without user id", kUserId,
         [](auto& d) {
           // The entries agree here, so the verification check passes and the missing user id is
           // what gets reported.
           Line(&d, "password")->setText("secret");
           Line(&d, "confirmation")->setText("secret");
         },
         "Please enter the User ID."},
    };
    for (const CheckCase& c : cases) {
      RecordingPort ui;
      PropertySheetDialog sheet(ChannelValues(), SheetMode::Channel, ui);
      // The check runs for the page that is being left, so the page to be spoiled must be the
      // current one first.
      sheet.tabs()->ShowPage(c.page);
      c.edit(sheet);
      // The target must differ from the current page, or the tab would not change and no check
      // would run. General therefore moves to Schedule, and the other pages move to General.
      sheet.tabs()->setCurrentIndex(c.page == kGeneral ? int(kSchedule) : int(kGeneral));
      QVERIFY2(sheet.tabs()->currentIndex() == c.page, c.name);
      // Exactly one message: a refused change of tab must not run the check again while it goes
      // back to its page.
      QVERIFY2(ui.texts.size() == 1, c.name);
      QVERIFY2(ui.Last() == QString::fromUtf8(c.message), qPrintable(c.name + (": " + ui.Last())));
      // OK runs the same check and keeps the sheet open.
      sheet.accept();
      QVERIFY2(sheet.result() != QDialog::Accepted, c.name);
      QVERIFY2(ui.texts.size() == 2 && ui.Last() == QString::fromUtf8(c.message), c.name);
    }
  }

  // Leaving the page already rewrites the field with the trimmed keywords, before OK. The
  // threshold "12x" raises no message and is stored as 12.
  void AcceptedKeywordsAreTrimmedAndKept() {
    RecordingPort ui;
    PropertySheetDialog sheet(ChannelValues(), SheetMode::Channel, ui);
    sheet.tabs()->ShowPage(kRelevancy);
    Line(&sheet, "keywords")->setText("  music AND NOT jazz  ");
    Line(&sheet, "changeThreshold")->setText("12x");
    sheet.tabs()->setCurrentIndex(kArchive);
    QCOMPARE(sheet.tabs()->currentIndex(), int(kArchive));
    QCOMPARE(Line(&sheet, "keywords")->text(), QStringLiteral("music AND NOT jazz"));
    sheet.accept();
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QCOMPARE(sheet.values().Keywords, std::string("music AND NOT jazz"));
    QCOMPARE(sheet.values().ChangeThreshold, 12);
    QVERIFY(ui.texts.empty());
  }

  // Reading stops at the first character that is not a digit, so "7%" gives 7. Text with no
  // leading number, or none at all, gives 0 and not an error.
  void ThresholdTextReadsItsLeadingNumber() {
    QCOMPARE(ThresholdFromText("15"), 15);
    QCOMPARE(ThresholdFromText("7%"), 7);
    QCOMPARE(ThresholdFromText("abc"), 0);
    QCOMPARE(ThresholdFromText(""), 0);
  }

  // Each row types a location and tries to move to Schedule. An accepted one is rewritten in the
  // field, and a refused one keeps the user on General.
  void LocationIsNormalisedWhenTheGeneralPageIsLeft() {
    // Each row sets either shown or message and leaves the other null; the loop takes a non-null
    // message to mean a refusal.
    struct Row {
      const char* typed;
      const char* shown;    // the field after leaving the page
      const char* message;  // or the refusal
    };
    const Row rows[] = {
        {"example.com", "http://example.com/", nullptr},
        {"HTTP://Example.com/news/", "HTTP://Example.com/news/", nullptr},
        {" http://exa mple.com/a b.html ", "http://example.com/ab.html", nullptr},
        {"//example.com/x/", "http://example.com/x/", nullptr},
        {"HTTPS://example.com", "https://example.com/", nullptr},
        {"ftp://example.com/pub/", nullptr, "Channel Location must begin with 'http://'."},
        {"c:\\pages\\index.htm", nullptr, "Channel Location must begin with 'http://'."},
        {"http://", nullptr, "Incorrect Channel Location format."},
        {"http://example.com/a//b.htm", nullptr, "Incorrect Channel Location format."},
        {"http://example.com/cgi?back=http://other.com/",
         "http://example.com/cgi?back=http://other.com/", nullptr},
        {"http://example.com/page.html#part", "http://example.com/page.html", nullptr},
        {"http://example.com/page#part.two", "http://example.com/page#part.two", nullptr},
        {"http://example.com/dir/page.htm#sec?x=1", "http://example.com/dir/page.htm?x=1", nullptr},
    };
    for (const Row& row : rows) {
      RecordingPort ui;
      PropertySheetDialog sheet(ChannelValues(), SheetMode::Channel, ui);
      Line(&sheet, "location")->setText(QString::fromUtf8(row.typed));
      sheet.tabs()->setCurrentIndex(kSchedule);
      if (row.message) {
        QVERIFY2(sheet.tabs()->currentIndex() == kGeneral, row.typed);
        QVERIFY2(ui.Last() == QString::fromUtf8(row.message), row.typed);
        // A refused location stays as typed, for the user to correct.
        QVERIFY2(Line(&sheet, "location")->text() == QString::fromUtf8(row.typed), row.typed);
      } else {
        QVERIFY2(sheet.tabs()->currentIndex() == kSchedule, row.typed);
        QVERIFY2(ui.texts.empty(), row.typed);
        QVERIFY2(
            Line(&sheet, "location")->text() == QString::fromUtf8(row.shown),
            qPrintable(QString::fromUtf8(row.typed) + " -> " + Line(&sheet, "location")->text()));
      }
    }
  }

  // The second letter takes two bytes in UTF-8, so its 79 letters are stored as 158 bytes. A limit
  // counted in bytes would pass with "x" and fail here.
  void SubjectNameIsCutTo79CharactersAndItsLocationIgnored() {
    for (const QString& letter : {QStringLiteral("x"), QStringLiteral("\u00e9")}) {
      RecordingPort ui;
      CProfile subject(1);
      subject.SetKind(kind::kSubject);
      // The General page would refuse this location for a Channel. A Subject's is neither checked
      // nor changed, so it must come back exactly as it went in.
      subject.SetLocation("ftp://not a channel");
      PropertySheetDialog sheet(subject.Snapshot(), SheetMode::Subject, ui);
      QVERIFY(!Line(&sheet, "location")->isEnabled());
      QVERIFY(!Tick(&sheet, "followLinks")->isEnabled());
      // Trimming has to come before cutting: if the text were cut to 79 first, the two leading
      // spaces would use up places and only 77 letters would be left.
      Line(&sheet, "name")->setText("  " + letter.repeated(100) + " ");
      sheet.tabs()->setCurrentIndex(kSchedule);
      QCOMPARE(sheet.tabs()->currentIndex(), int(kSchedule));
      QVERIFY(ui.texts.empty());
      QCOMPARE(Line(&sheet, "name")->text(), letter.repeated(79));
      sheet.accept();
      QCOMPARE(sheet.values().Name, letter.repeated(79).toStdString());
      QCOMPARE(sheet.values().Location, std::string("ftp://not a channel"));
    }
  }

  // The depth field starts out disabled because the record does not follow links. Ticking the box
  // enables it along with the external links box, and the depth can go no higher than 3.
  void LinkControlsFollowTheFollowLinksBox() {
    RecordingPort ui;
    PropertySheetDialog sheet(ChannelValues(), SheetMode::Channel, ui);
    auto* general = static_cast<PropertiesGeneralPage*>(sheet.page(kGeneral));
    QVERIFY(!general->depth_field()->isEnabled());
    general->follow_links_box()->setChecked(true);
    QVERIFY(general->depth_field()->isEnabled());
    QVERIFY(Tick(&sheet, "externalLinks")->isEnabled());
    QCOMPARE(general->depth_field()->maximum(), 3);
  }

  // Goes both ways, from 1 to 0 and from 0 to 1, so a box stuck at either value would fail one
  // half.
  void RenderPageBoxShowsAndStoresTheOption() {
    RecordingPort ui;
    ProfileValues values = ChannelValues();
    values.RenderPage = 1;
    PropertySheetDialog sheet(values, SheetMode::Channel, ui);
    QVERIFY(Tick(&sheet, "renderPage")->isChecked());
    Tick(&sheet, "renderPage")->setChecked(false);
    sheet.accept();
    QCOMPARE(sheet.values().RenderPage, 0);

    PropertySheetDialog fresh(ChannelValues(), SheetMode::Channel, ui);
    QVERIFY(!Tick(&fresh, "renderPage")->isChecked());
    Tick(&fresh, "renderPage")->setChecked(true);
    fresh.accept();
    QCOMPARE(fresh.values().RenderPage, 1);
  }

  void RecordChangesOnlyOnOkAndOnlyInPageFields() {
    RecordingPort ui;
    CProfile record(4);
    record.WithLock([](ProfileValues& v) {
      v.Name = "Old";
      v.Location = "http://example.com/";
      v.Kind = kind::kSeen;
      v.LastError = "before";
    });
    // Gives a callable that runs the sheet over a record and returns true only when the sheet was
    // accepted.
    const PropertySheet sheet = MakePropertySheet(nullptr, ui);

    // The call to sheet() does not return until the dialog has closed, so the handler that will
    // work the dialog must be set up before it.
    OnNextModal([](QWidget* dialog) {
      Line(dialog, "name")->setText("Changed");
      ClickButton(dialog, QDialogButtonBox::Cancel);
    });
    QVERIFY(!sheet(record, SheetMode::Channel));
    QCOMPARE(record.GetName(), std::string("Old"));

    // A refused page keeps the sheet open; cancelling then changes nothing.
    OnNextModal([&ui](QWidget* dialog) {
      Line(dialog, "name")->setText("Changed");
      Line(dialog, "location")->setText("ftp://example.com/");
      ClickButton(dialog, QDialogButtonBox::Ok);
      QVERIFY(dialog->isVisible());
      QCOMPARE(ui.Last(), QStringLiteral("Channel Location must begin with 'http://'."));
      ClickButton(dialog, QDialogButtonBox::Cancel);
    });
    QVERIFY(!sheet(record, SheetMode::Channel));
    QCOMPARE(record.GetName(), std::string("Old"));
    QCOMPARE(record.GetLocation(), std::string("http://example.com/"));

    // What changes in the record while the sheet is open (statistics) is
    // not overwritten by the copy the sheet was filled from.
    OnNextModal([&record](QWidget* dialog) {
      Line(dialog, "name")->setText(" New name ");
      Line(dialog, "location")->setText("example.org");
      // The password goes in before the user id. That is no error at this point, since the check
      // runs on OK, when both are there.
      Line(dialog, "password")->setText("pw");
      Line(dialog, "confirmation")->setText("pw");
      Line(dialog, "userId")->setText("ann");
      // The sheet took its copy while LastError was still "before". If OK wrote that whole copy
      // back, the "during" set here would be lost.
      record.SetLastError("during");
      ClickButton(dialog, QDialogButtonBox::Ok);
    });
    QVERIFY(sheet(record, SheetMode::Channel));
    QCOMPARE(record.GetName(), std::string("New name"));
    QCOMPARE(record.GetLocation(), std::string("http://example.org/"));
    QCOMPARE(record.GetUserId(), std::string("ann"));
    QCOMPARE(record.GetPassword(), std::string("pw"));
    QCOMPARE(record.GetLastError(), std::string("during"));
  }

  void PasswordsAreMasked() {
    RecordingPort ui;
    ProfileValues values = ChannelValues();
    values.Password = "secret";
    PropertySheetDialog sheet(values, SheetMode::Channel, ui);
    QCOMPARE(Line(&sheet, "password")->echoMode(), QLineEdit::Password);
    QCOMPARE(Line(&sheet, "confirmation")->echoMode(), QLineEdit::Password);
    // The confirmation is filled from the saved password too. Were it left blank, the two fields
    // would differ and a user who changed something else would be told that the verification
    // failed.
    QCOMPARE(Line(&sheet, "confirmation")->text(), QStringLiteral("secret"));
  }
};

TL_GUI_TEST(PropertySheetTest);

}  // namespace tl::app::test

#include "property_sheet_test.moc"
