#include "model/export_file.h"

#include <fcntl.h>

#include "base/atomic_file.h"
#include "base/regular_file.h"
#include "base/text_limit.h"
#include "model/profile_file.h"

namespace tl {

namespace {

// Export files carry the password as entered: this box neither protects nor
// opens anything, so the profile's record writer passes the text through.
class ClearTextSecretBox : public SecretBox {
 public:
  std::string Protect(std::string_view clear) const override { return std::string(clear); }
  std::optional<std::string> Reveal(std::string_view stored) const override {
    return std::string(stored);
  }
};

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::string ImportDialogFilter(std::string_view app_title) {
  return std::string(app_title) + " Export Files (*.exp)|*.exp|All Files (*.*)|*.*||";
}

std::vector<std::shared_ptr<CProfile>> CollectExportItems(const CWathDoc& doc, int selected) {
  std::vector<std::shared_ptr<CProfile>> out;
  auto exported = doc.FindItem(selected);
  if (!exported) return out;
  out.push_back(exported);
  const int exported_kind = exported->GetKind();
  int below = 0;  // children of a lower Kind go along
  if (exported_kind == kind::kSubject)
    below = 10;
  else if (exported_kind == 2 || exported_kind == kind::kChannelWithPages)
    below = 4;
  else
    return out;
  for (const auto& item : doc.Items()) {
    // A Subject is its own parent; it is already first.
    if (item == exported) continue;
    auto [parent, item_kind] = item->WithLock([](const ProfileValues& v) {
      return std::pair{v.ParentId, v.Kind};
    });
    if (parent == selected && item_kind < below) out.push_back(item);
  }
  return out;
}

std::string ProposedExportName(const CProfile& item) {
  std::string stem;
  if (item.GetKind() == kind::kSubject) {
    for (char c : item.GetName())
      if (c != ' ') stem += c;
    stem = CutToCharacters(stem, 8);
    while (!stem.empty() && IsBlank(stem.back())) stem.pop_back();
  }
  return stem + std::string(kExportExtension);
}

std::string CompleteExportPath(std::string path) {
  // Only the file name counts: a '.' in a folder name is no extension, and a
  // name that has one keeps it.
  const std::size_t slash = path.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  if (path.find('.', name_start) == std::string::npos) path += kExportExtension;
  return path;
}

std::string WriteExportFile(const std::vector<std::shared_ptr<CProfile>>& items) {
  return WriteProfile(items, ClearTextSecretBox());
}

std::vector<std::shared_ptr<CProfile>> ReadExportFile(std::string_view bytes,
                                                      const SecretBox& secrets) {
  ProfileReadResult read = ReadProfile(bytes, secrets);
  if (!read.error.empty()) return {};
  return std::move(read.records);
}

std::optional<std::string> ReadImportFileBytes(const std::string& path) {
  return ReadRegularFile(AT_FDCWD, path, kMaxImportFileBytes, true);
}

std::optional<std::string> ExportItem(CWathDoc& doc, int selected, const std::string& path) {
  const auto items = CollectExportItems(doc, selected);
  if (items.empty()) return std::nullopt;
  const std::string target = CompleteExportPath(path);
  // A new file of the owner's only, written whole or not at all: it holds
  // the passwords in clear.
  if (ReplaceFileAtomically(target, WriteExportFile(items)) != 0) {
    doc.ui().Tell("Cannot open file for export!", MessageIcon::Warning);
    return std::nullopt;
  }
  return target;
}

}  // namespace tl
