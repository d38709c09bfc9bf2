/*
 * Edits the rules that decide which Channels match and how much change counts as an update. Load
 * spreads the record over text fields, check boxes and a pair of radio buttons, and Store gathers
 * them again, turning the threshold text into a number on the way. That conversion accepts
 * whatever was typed and never fails, so Check deals with the keywords alone. Check works on the
 * values, not on the keyword field, and so needs a Store before it; afterwards it copies the
 * keywords back into the field.
 */
#include "app/properties_relevancy_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <limits>

#include "analysis/relevancy.h"
#include "app/dialog_widgets.h"

namespace tl::app {

// Reads an optional sign and the digits after it, and stops at the first other character. "
// -12abc" gives -12 and "+7%" gives 7, while an empty text, "abc" or a lone "-" gives 0. No error
// is reported, so callers cannot tell a typed 0 from text without a number.
int ThresholdFromText(const QString& text) {
  const QString trimmed = text.trimmed();
  long long value = 0;
  int i = 0;
  const bool negative = i < trimmed.size() && trimmed[i] == '-';
  if (negative || (i < trimmed.size() && trimmed[i] == '+')) ++i;
  // isDigit also accepts the digits of other scripts, for which subtracting '0' would give a wrong
  // value; the limit of 128 leaves only 0 to 9.
  for (; i < trimmed.size() && trimmed[i].isDigit() && trimmed[i].unicode() < 128; ++i) {
    value = value * 10 + (trimmed[i].unicode() - '0');
    // Holding the value at the int maximum after each digit keeps the next multiplication by ten
    // well inside long long, however long the text is. "99999999999" ends as 2147483647.
    if (value > std::numeric_limits<int>::max()) value = std::numeric_limits<int>::max();
  }
  // The value never exceeds the int maximum, so its negative fits in an int as well.
  return static_cast<int>(negative ? -value : value);
}

PropertiesRelevancyPage::PropertiesRelevancyPage(QWidget* parent) : PropertiesPage(parent) {
  keywords_ = new QLineEdit;
  keywords_->setObjectName(QStringLiteral("keywords"));
  keywords_->setMaxLength(1000);
  auto* examples = new QGroupBox(QStringLiteral("Examples"));
  auto* examples_layout = new QVBoxLayout(examples);
  for (const char* line :
       {"\"Chicago Bulls\"", "Chrysler OR Ford", "music* AND jazz", "Kansas AND NOT city"})
    examples_layout->addWidget(new QLabel(QString::fromUtf8(line)));
  examples_layout->setSpacing(0);

  // Text, links and image names appear twice on this page, once as places to search and once as
  // places to watch for changes. The shortcut letters differ for that reason: X, K and G here, T,
  // L and N below.
  search_text_ = NamedCheckBox("Te&xt", "searchText");
  search_title_ = NamedCheckBox("T&itle", "searchTitle");
  search_links_ = NamedCheckBox("Lin&ks", "searchLinks");
  search_images_ = NamedCheckBox("Ima&ge Names", "searchImages");
  search_comments_ = NamedCheckBox("Co&mments", "searchComments");
  search_other_ = NamedCheckBox("Other a&reas", "searchOther");
  auto* areas = new QGridLayout;
  areas->addWidget(search_text_, 0, 0);
  areas->addWidget(search_title_, 0, 1);
  areas->addWidget(search_links_, 1, 0);
  areas->addWidget(search_images_, 1, 1);
  areas->addWidget(search_comments_, 2, 0);
  areas->addWidget(search_other_, 2, 1);

  auto* keyword_group = new QGroupBox(QStringLiteral("Keywords"));
  auto* keyword_layout = new QGridLayout(keyword_group);
  keyword_layout->addWidget(keywords_, 0, 0, 1, 2);
  keyword_layout->addWidget(new QLabel(QStringLiteral("Search for keywords in:")), 1, 0);
  keyword_layout->addLayout(areas, 2, 0, Qt::AlignTop);
  // Starts in row 1, column 1 and spans two rows, so the examples stand beside both the label and
  // the search areas.
  keyword_layout->addWidget(examples, 1, 1, 2, 1);
  keyword_layout->setColumnStretch(0, 1);

  threshold_ = new QLineEdit;
  threshold_->setObjectName(QStringLiteral("changeThreshold"));
  // Three characters leave room for 0 to 999, or down to -99 with a sign.
  threshold_->setMaxLength(3);
  // Sized from the font, so the field still fits its digits when the font changes: four zeros wide
  // plus 12 pixels.
  threshold_->setFixedWidth(threshold_->fontMetrics().horizontalAdvance(QStringLiteral("0000")) +
                            12);
  change_text_ = NamedCheckBox("&Text", "changeInText");
  change_links_ = NamedCheckBox("&Links", "changeInLinks");
  change_images_ = NamedCheckBox("Image &Names", "changeInImages");
  auto* change_row = new QHBoxLayout;
  change_row->addWidget(BuddyLabel(QStringLiteral("&Update when"), threshold_));
  change_row->addWidget(threshold_);
  change_row->addWidget(new QLabel(QStringLiteral("% changes in:")));
  change_row->addWidget(change_text_);
  change_row->addWidget(change_links_);
  change_row->addWidget(change_images_);
  change_row->addStretch();

  // These two have the page as their common parent and no button group, so Qt lets only one be
  // checked at a time.
  include_ = new QRadioButton(QStringLiteral("In&clude Matching Channels"));
  include_->setObjectName(QStringLiteral("includeMatching"));
  exclude_ = new QRadioButton(QStringLiteral("&Exclude Matching Channels"));
  exclude_->setObjectName(QStringLiteral("excludeMatching"));
  auto* matching_row = new QHBoxLayout;
  matching_row->addWidget(include_);
  matching_row->addWidget(exclude_);
  matching_row->addStretch();

  always_retrieve_ = NamedCheckBox(
      "Ignore the &date and size and retrieve Channel to compare content", "alwaysRetrieve");
  note_ =
      new QLabel(QStringLiteral("Tidelantern  normally checks the Channel's date and size to "
                                "quickly determine if it's up-to-date before retrieving the "
                                "Channel."));
  note_->setObjectName(QStringLiteral("note"));
  note_->setWordWrap(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(keyword_group);
  layout->addLayout(change_row);
  layout->addLayout(matching_row);
  layout->addWidget(note_);
  layout->addWidget(always_retrieve_);
  layout->addStretch();
}

void PropertiesRelevancyPage::Load(const ProfileValues& v) {
  keywords_->setText(Q(v.Keywords));
  search_text_->setChecked(v.SearchText != 0);
  search_title_->setChecked(v.SearchTitle != 0);
  search_links_->setChecked(v.SearchLinks != 0);
  search_images_->setChecked(v.SearchImages != 0);
  search_comments_->setChecked(v.SearchComments != 0);
  search_other_->setChecked(v.SearchOther != 0);
  threshold_->setText(QString::number(v.ChangeThreshold));
  change_text_->setChecked(v.ChangeInText != 0);
  change_links_->setChecked(v.ChangeInLinks != 0);
  change_images_->setChecked(v.ChangeInImages != 0);
  (v.ExcludeMatching ? exclude_ : include_)->setChecked(true);
  always_retrieve_->setChecked(v.AlwaysRetrieve != 0);
}

void PropertiesRelevancyPage::Store(ProfileValues& v) const {
  v.Keywords = S(keywords_->text());
  v.SearchText = search_text_->isChecked();
  v.SearchTitle = search_title_->isChecked();
  v.SearchLinks = search_links_->isChecked();
  v.SearchImages = search_images_->isChecked();
  v.SearchComments = search_comments_->isChecked();
  v.SearchOther = search_other_->isChecked();
  // The text field may hold anything, even nothing; an emptied field is stored as 0.
  v.ChangeThreshold = ThresholdFromText(threshold_->text());
  v.ChangeInText = change_text_->isChecked();
  v.ChangeInLinks = change_links_->isChecked();
  v.ChangeInImages = change_images_->isChecked();
  // Reading one button of the pair is enough: unchecked means that matching Channels are included.
  v.ExcludeMatching = exclude_->isChecked();
  v.AlwaysRetrieve = always_retrieve_->isChecked();
}

bool PropertiesRelevancyPage::Check(ProfileValues& v, UserInterfacePort& ui) {
  // ValidateKeywords is given the port to report through, so no message is shown here; a refusal
  // only returns the user to the field.
  if (!ValidateKeywords(v.Keywords, ui)) {
    keywords_->setFocus();
    return false;
  }
  // Shows the keywords as they stand in the values after validation, so that the next Store does
  // not bring back the earlier text.
  keywords_->setText(Q(v.Keywords));
  return true;
}

}  // namespace tl::app
