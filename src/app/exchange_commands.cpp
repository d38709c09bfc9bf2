#include "app/exchange_commands.h"

#include <QDir>
#include <QFileDialog>

#include "app/add_dialog.h"
#include "import/bookmark_import.h"
#include "import/import_folders.h"
#include "model/export_file.h"
#include "model/export_import.h"
#include "settings/ini_file.h"

namespace tl::app {

namespace {

QString ToQt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Browsers here export under names of their own ("bookmarks.html",
// "bookmarks_12_21_26.html"), so every file can be chosen too.
constexpr std::string_view kAllFilesFilter = "All files (*)|*|";

struct FileQuestion {
  QString title;
  QString start_folder;
  QStringList filters;
  QString proposed_name;  // save dialogs only
};

// The modal file dialog; the chosen path, or empty for Cancel.
QString AskForPath(QWidget* parent, const FileQuestion& question, QFileDialog::AcceptMode mode,
                   QFileDialog::FileMode file_mode) {
  QFileDialog dialog(parent, question.title, question.start_folder);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(file_mode);
  dialog.setOption(QFileDialog::ReadOnly, false);
  if (file_mode == QFileDialog::Directory) {
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
  } else {
    dialog.setNameFilters(question.filters);
  }
  if (mode == QFileDialog::AcceptSave) {
    // The overwrite question must see the name that will be written.
    dialog.setDefaultSuffix(ToQt(kExportExtension).mid(1));
    dialog.selectFile(question.proposed_name);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

QString OpenFile(QWidget* parent, const FileQuestion& question) {
  return AskForPath(parent, question, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

std::string DirectoryValue(const QString& path) {
  std::string value = path.toStdString();
  if (!value.ends_with('/')) value += '/';
  return value;
}

void Export(const DialogCommandHost& host) {
  const int selected = host.selected();
  const auto item = host.doc->FindItem(selected);
  if (!item) return;
  const FileQuestion question{ToQt(kExportDialogTitle), ToQt(host.app->working_dir),
                              NameFilters(kExportDialogFilter), ToQt(ProposedExportName(*item))};
  const QString path =
      AskForPath(host.window, question, QFileDialog::AcceptSave, QFileDialog::AnyFile);
  if (path.isEmpty()) return;
  ExportItem(*host.doc, selected, path.toStdString());
}

// After an import the new items are in the tree at once, and the first of
// them is selected.
void ShowImported(const DialogCommandHost& host, const std::vector<int>& created) {
  if (host.after_command) host.after_command();
  if (!created.empty() && host.select) host.select(created.front());
}

void ImportExportFile(const DialogCommandHost& host) {
  const QString path = OpenFile(host.window, {ToQt(kImportDialogTitle),
                                              ToQt(host.app->working_dir),
                                              NameFilters(ImportDialogFilter(host.app->app_title)),
                                              {}});
  if (path.isEmpty()) return;
  // The file may bring Administrative items; they stay held until allowed.
  const std::vector<int> held_before = HeldCommandFileItems(*host.doc);
  const std::vector<int> created =
      ImportFile(*host.doc, *host.secrets, path.toStdString(), host.selected(),
                 ImportPlacementFromDialog(host.window));
  ShowImported(host, created);
  if (!created.empty() && host.allow_command_files) host.allow_command_files(held_before);
}

void ImportBookmarks(const DialogCommandHost& host) {
  IniDocument settings_file;
  ReadIniFile(host.app->ini_path, &settings_file);
  const std::string start = BookmarkStartFolder(settings_file, DirectoryValue(QDir::homePath()));
  const QString path = OpenFile(
      host.window, {QStringLiteral("Import Netscape Bookmarks"),
                    ToQt(start),
                    NameFilters(std::string(kNetscapeDialogFilter).append(kAllFilesFilter)),
                    {}});
  if (path.isEmpty()) return;
  ShowImported(host, ImportNetscapeBookmarks(*host.doc, path.toStdString()).created);
}

void ImportFavoritesFolder(const DialogCommandHost& host) {
  // The Favorites are a folder of ".url" files: the folder is what is chosen.
  const QString folder = AskForPath(
      host.window, {QStringLiteral("Import Internet Explorer Favorites"), QDir::homePath(), {}, {}},
      QFileDialog::AcceptOpen, QFileDialog::Directory);
  if (folder.isEmpty()) return;
  ShowImported(host, ImportFavorites(*host.doc, DirectoryValue(folder)).created);
}

void ImportLinks(const DialogCommandHost& host) {
  const QString path =
      OpenFile(host.window, {QStringLiteral("Import Links from HTML File"),
                             QDir::currentPath(),
                             NameFilters(std::string(kLinksDialogFilter).append(kAllFilesFilter)),
                             {}});
  if (path.isEmpty()) return;
  ShowImported(host, ImportHtmlLinks(*host.doc, path.toStdString()).created);
}

}  // namespace

QStringList NameFilters(std::string_view pairs) {
  QStringList filters;
  // A list ends with an empty field ("||"), which two joined lists keep
  // between them.
  const QStringList parts = ToQt(pairs).split('|', Qt::SkipEmptyParts);
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    // The description shows its pattern in brackets; Qt reads the pattern
    // from there, so the bracket holds the real one.
    if (const qsizetype open = description.lastIndexOf(QStringLiteral(" (")); open >= 0)
      description.truncate(open);
    const QString pattern =
        parts[i + 1] == QStringLiteral("*.*") ? QStringLiteral("*") : parts[i + 1];
    filters << description + QStringLiteral(" (") + pattern + ')';
  }
  return filters;
}

void BindExchangeCommands(CommandSet& commands, const DialogCommandHost& host) {
  commands.Bind(cmd::kExport, [host] { Export(host); });
  commands.SetEnabledRule(cmd::kExport,
                          [host] { return host.doc->FindItem(host.selected()) != nullptr; });
  commands.Bind(cmd::kImportFile, [host] { ImportExportFile(host); });
  commands.Bind(cmd::kImportNetscape, [host] { ImportBookmarks(host); });
  commands.Bind(cmd::kImportFavorites, [host] { ImportFavoritesFolder(host); });
  commands.Bind(cmd::kImportLinks, [host] { ImportLinks(host); });
}

}  // namespace tl::app
