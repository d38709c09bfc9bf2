// Export files (".exp"): a Subject with its Channels, or one Channel, in the
// profile file's stream (a count, then the records), so that they can be read
// into the tree of this or another installation. Initial-profile files
// (".ipr") have the same content.
//
// The first record is the exported item, the others follow in table order.
// Fields are written as they are (statistics, Id and ParentId included) and
// the importer renumbers and resets them. The password travels as entered,
// since the protected form of the profile opens only on the installation that
// wrote it; the file is therefore created readable by its owner only.
//
// Threads: the front end's thread (ExportItem talks to the user); the pure
// functions may be called from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/doc.h"
#include "model/profile.h"
#include "settings/secrets.h"

namespace tl {

inline constexpr std::string_view kExportExtension = ".exp";

// The texts of the two file dialogs.
inline constexpr std::string_view kExportDialogTitle = "Export File";
inline constexpr std::string_view kExportDialogFilter =
    "Tidelantern Export Files (*.exp)|*.exp|All Files (*.*)|*.*|";
inline constexpr std::string_view kImportDialogTitle = "Import File";
std::string ImportDialogFilter(std::string_view app_title);

// The items the Export command writes for item `selected`, the item itself
// first, the others in table order: a Subject takes its Channels (the
// children below Kind 10, so no older versions), a Kind 2 or 3 item its
// children below Kind 4, anything else goes alone. Empty when there is no
// such item.
std::vector<std::shared_ptr<CProfile>> CollectExportItems(const CWathDoc& doc, int selected);

// The file name the save dialog proposes: for a Subject its Name without
// spaces, cut to 8 characters, without trailing blanks, then ".exp"; for any
// other item just ".exp".
std::string ProposedExportName(const CProfile& item);

// The path as the Export command writes it: ".exp" is appended when the file
// name (the part after the last '/') has no '.'.
std::string CompleteExportPath(std::string path);

// The bytes of an export file holding `items` in the given order.
std::string WriteExportFile(const std::vector<std::shared_ptr<CProfile>>& items);

// The records of an export or initial-profile file, in file order; empty when
// any record cannot be read whole (a file that cannot be read imports
// nothing). A password in this installation's protected form (a profile
// copied in as an initial profile) is opened with `secrets`; any other text
// is the password as entered.
std::vector<std::shared_ptr<CProfile>> ReadExportFile(std::string_view bytes,
                                                      const SecretBox& secrets);

// The whole content of a regular file, or nullopt when it cannot be opened
// or read (a directory, a FIFO or a device is refused).
// Far above any export or initial profile (a profile of 65,535 Channels is
// about 54 MB); past it a file is taken as unreadable.
inline constexpr std::size_t kMaxImportFileBytes = 512u * 1024 * 1024;
std::optional<std::string> ReadImportFileBytes(const std::string& path);

// The Export command for item `selected`, once the user chose `path` in the
// save dialog: the file is created anew (replacing an existing one whole).
// Answers the path written, or nullopt when nothing was written: no such
// item, or the file could not be created ("Cannot open file for export!"
// was shown).
std::optional<std::string> ExportItem(CWathDoc& doc, int selected, const std::string& path);

}  // namespace tl
