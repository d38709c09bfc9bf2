// The profile file "Marrowv.prf": the item table as a count followed by one
// record of 134 values per item, in table order, with no header.
//
// Threads: every function here may be called from any thread. WriteProfile
// and WriteRecord take each record's lock while writing it; the caller keeps
// the list itself from changing (the document holds its lock for a whole
// save), and must not hold a record lock of its own while calling. Workers
// may go on changing records that are not being written at that moment.
// ReadProfile and ReadRecord touch only the records they create; ReadProfile
// reads a large file on a few threads of its own, which call the SecretBox
// side by side.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/archive.h"
#include "model/profile.h"
#include "settings/secrets.h"

namespace tl {

// Number of values in one record on disk, spare values included.
inline constexpr int kRecordValueCount = 134;

// Read errors that this format can produce.
inline constexpr std::string_view kCannotLoadProfile = "Cannot Load Profile";
inline constexpr std::string_view kErrorWhileLoading = "An Error Occurred while loading";

struct ProfileReadResult {
  // The records read, in file order. After an error: the whole records before
  // it and the partly read one (its unread fields empty or zero); a record of
  // which not even the Id could be read is not kept.
  std::vector<std::shared_ptr<CProfile>> records;
  // Empty when all went well, else the text to show (kCannotLoadProfile when
  // the data ends early, kErrorWhileLoading for anything else).
  std::string error;
  // Ids of records whose password is in protected form but cannot be opened
  // with this user's key (another user's or an installation's lost key). The
  // record keeps the stored form unchanged as its Password, and the writer
  // writes it back as it is, so the value is not lost; the caller should tell
  // the user to enter these passwords again.
  std::vector<int> unrevealed_passwords;
  // Bytes follow the last counted record.
  bool trailing_bytes = false;
};

// The whole file for `records` in the given order, handed to `out` and
// flushed. Passwords are written in protected form (an empty one stays
// empty); spare values are written as their fillers.
void WriteProfile(ArchiveWriter& out, const std::vector<std::shared_ptr<CProfile>>& records,
                  const SecretBox& secrets);
// The same bytes in memory.
std::string WriteProfile(const std::vector<std::shared_ptr<CProfile>>& records,
                         const SecretBox& secrets);

// Reads a whole file. Empty input is an empty table. Bytes after the last
// counted record are not read (trailing_bytes tells).
ProfileReadResult ReadProfile(std::string_view bytes, const SecretBox& secrets);

// One record, as laid out on disk, under the record's lock.
void WriteRecord(ArchiveWriter& out, const CProfile& record, const SecretBox& secrets);

struct RecordReadOutcome {
  int values_read = 0;  // kRecordValueCount when the record was read whole
  bool password_unrevealed = false;
};
// Reads one record into `record` under its lock, stopping at the first value
// that cannot be read (the reader's fault() tells why). A password without the
// protection marker is taken as clear text from an earlier version.
// SubjectDir written with '\' separators is converted to '/'.
RecordReadOutcome ReadRecord(ArchiveReader& in, CProfile& record, const SecretBox& secrets);

// The message for a failure to create or close the profile file, from the
// errno of the failing call.
enum class ProfileFileStep { kCreating, kClosing };
std::string_view ProfileFileErrorText(int error_number, ProfileFileStep step);

}  // namespace tl
