// Reading export and initial-profile files into the item table.
//
// Every record of an import file comes from elsewhere and is treated as
// hostile: the importer takes its properties but makes the identity and the
// stored-file names itself (new Ids, a new Subject directory or the parent's,
// a new ChannelDir, extensions from the location), so nothing in a file can
// name a path outside the cache directory or an item of this tree.
//
// Threads: the front end's thread; the functions talk to the user through the
// document's port and post tree messages through its sink.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/doc.h"
#include "model/profile.h"
#include "settings/secrets.h"

namespace tl {

// The "Add Subject or Channel" dialog as the import of a Subject shows it:
// only "Create Subject" and "Below Selection" enabled, "Create Subject"
// chosen. nullopt for Cancel.
enum class ImportChoice { CreateSubject, BelowSelection };
using ImportPlacementDialog = std::function<std::optional<ImportChoice>()>;

// The three ways AddImportedItem places a record.
enum class ImportWay {
  kNewSubject,    // a new top-level Subject with a directory of its own
  kSubjectBelow,  // a Subject below the parent, sharing its directory
  kChildOf,       // a Channel of the parent, with a new ChannelDir
};

struct ImportedItemOptions {
  // Append " (2)", " (3)", ... to the Name until no item with the same
  // parent has it (the first item of one import).
  bool unique_name = false;
  // The initial-profile pass: the tree is filled afterwards by the load pass,
  // so no tree message is posted.
  bool initial_profile = false;
};

// Adds one record read from a file as a new item; `parent` is ignored for
// kNewSubject. Answers the new Id, or CWathDoc::kNoItem when the record could
// not be added (no record made, no directory name or ChannelDir free, a
// parent that does not exist, a Kind that no item of the tree has); nothing
// is left behind then, and no message is shown.
int AddImportedItem(CWathDoc& doc, const CProfile& record, ImportWay way, int parent,
                    const ImportedItemOptions& options);

// The import of records already read from a file, with `selected` the
// selected tree item (CWathDoc::kNoItem for none): places the first record by
// its Kind and the selection, asking `dialog` where a Subject goes, then adds
// every further record as its child. Messages as the Import command shows
// them. Answers the new Ids in the order they were made (empty when nothing
// was added); items added before a failure stay.
std::vector<int> ImportRecords(CWathDoc& doc, const std::vector<std::shared_ptr<CProfile>>& records,
                               int selected, const ImportPlacementDialog& dialog);

// The Import command, once the user chose `path` in the open dialog: a file
// that cannot be opened shows "Cannot open file for import!"; a file whose
// records cannot all be read imports nothing, without a message.
std::vector<int> ImportFile(CWathDoc& doc, const SecretBox& secrets, const std::string& path,
                            int selected, const ImportPlacementDialog& dialog);

// The initial profiles: every "*.ipr" in the cache directory, in name order,
// is imported as a new top-level Subject with its Channels unless its marker
// (the same name with ".ipb") exists, and then takes the marker's name. Run
// once at start-up after the profile is read and before the load pass, which
// fills the tree; every front end calls it there.
void ImportInitialProfiles(CWathDoc& doc, const SecretBox& secrets);

// Imported Administrative items are held: they fetch and run no command file
// until the user allows them once. The held ones, in table order.
std::vector<int> HeldCommandFileItems(const CWathDoc& doc);
// The user's consent for one item; false when `id` is no held item.
bool AllowCommandFiles(CWathDoc& doc, int id);
// The question a front end asks for a held item, naming it and its location.
std::string AllowCommandFilesQuestion(const CProfile& item);

}  // namespace tl
