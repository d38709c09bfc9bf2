// Fuzzes the reading of export files and their import into a tree. Checks
// what must hold for any input: what is read writes back to bytes that read
// the same, and the import keeps the table ordered and gives every new item
// names of stored files that it made itself, inside the cache directory.
//
// An input that begins with '#' is annotated hex (bytes in hex, "text" for
// the characters of a string, # comments), so that the seeds stay readable.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "model/cache_layout.h"
#include "model/export_file.h"
#include "model/export_import.h"
#include "support/fake_clock.h"
#include "support/stand_ins.h"

namespace {

namespace fs = std::filesystem;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string FromAnnotatedHex(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '#') {
      const std::size_t end = text.find('\n', i);
      i = end == std::string_view::npos ? text.size() : end;
    } else if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        bytes += text[i];
      }
      ++i;
    } else if (i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(c)) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
      bytes += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
      i += 2;
    } else {
      ++i;
    }
  }
  return bytes;
}

// One scratch directory for the whole run, holding the cache directory.
struct Scratch {
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "tl-export-fuzz-XXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr);
    root = pattern;
    cache = root + "/Cache/";
    fs::create_directories(cache + "Base00");
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // Removes what an import made, keeping the tree's own Subject directory.
  void Reset() const {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(cache, ignored))
      if (entry.path().filename() != "Base00") fs::remove_all(entry.path(), ignored);
  }
  std::string root;
  std::string cache;
};

// A name made by the cache layout: ASCII letters and digits of an item name,
// then a lower-case hexadecimal number.
bool AlnumStemThenHex(std::string_view name, std::size_t most_stem, std::size_t hex_digits) {
  if (name.size() < hex_digits || name.size() > most_stem + hex_digits) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool in_number = i >= name.size() - hex_digits;
    if (in_number ? !(digit || (c >= 'a' && c <= 'f')) : !(digit || letter)) return false;
  }
  return true;
}

// A Subject with one Channel, as a profile would hold them.
void AddExistingTree(tl::CWathDoc& doc) {
  const int subject = doc.NewItem();
  doc.FindItem(subject)->WithLock([&](tl::ProfileValues& v) {
    v.ParentId = subject;
    v.Kind = tl::kind::kSubject;
    v.Name = "Base";
    v.SubjectDir = "Base00/";
  });
  const int channel = doc.NewItem();
  doc.FindItem(channel)->WithLock([&](tl::ProfileValues& v) {
    v.ParentId = subject;
    v.Kind = tl::kind::kSeen;
    v.Name = "Base";
    v.SubjectDir = "Base00/";
    v.ChannelDir = "Bas000";
    v.VersionTag = "00";
    v.FileExt = ".htm";
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Scratch scratch;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string decoded;
  if (!input.empty() && input.front() == '#') {
    decoded = FromAnnotatedHex(input);
    input = decoded;
  }

  const tl::test::ClearSecretBox box;
  const auto records = tl::ReadExportFile(input, box);
  if (!records.empty()) {
    const std::string written = tl::WriteExportFile(records);
    const auto again = tl::ReadExportFile(written, box);
    Check(again.size() == records.size());
    Check(tl::WriteExportFile(again) == written);
  }

  tl::test::SilentUi ui;
  tl::test::DroppingSink sink;
  tl::test::FakeClock clock{867000000};
  tl::CWathDoc doc(ui, sink, clock, box, scratch.cache);
  AddExistingTree(doc);
  const int selected = static_cast<int>(size % 3) - 1;  // none, the Subject, the Channel
  const auto choice = size % 2 ? tl::ImportChoice::BelowSelection : tl::ImportChoice::CreateSubject;
  const auto added =
      tl::ImportRecords(doc, records, selected < 0 ? tl::CWathDoc::kNoItem : selected,
                        [choice] { return std::optional(choice); });
  Check(added.size() <= records.size());

  int previous = -1;
  for (const auto& item : doc.Items()) {
    const tl::ProfileValues v = item->Snapshot();
    Check(v.Id > previous);
    previous = v.Id;
    Check(doc.FindItem(v.ParentId) != nullptr);
    if (v.Id < 2) continue;
    Check(v.SubjectDir.size() >= 3 && v.SubjectDir.back() == '/');
    Check(
        AlnumStemThenHex(std::string_view(v.SubjectDir).substr(0, v.SubjectDir.size() - 1), 6, 2));
    Check(v.ChannelDir.empty() || AlnumStemThenHex(v.ChannelDir, 3, 3));
    Check(v.VersionTag.empty() || v.VersionTag == "00");
    Check(v.FileExt.empty() || v.FileExt == ".htm" || v.FileExt == ".txt" || v.FileExt == ".tex" ||
          v.FileExt == ".gif" || v.FileExt == ".jpg");
    Check(v.UpdateState == tl::state::kIdle);
  }
  // Nothing was made beside the cache directory.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(scratch.root, ignored))
    Check(entry.path().filename() == "Cache");
  scratch.Reset();
  return 0;
}
