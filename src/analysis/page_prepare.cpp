// The driver of page preparation: the file steps around the scans.

#include "analysis/page_prepare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "analysis/page_scan.h"
#include "analysis/relevancy.h"
#include "analysis/text_util.h"
#include "analysis/version_compare.h"
#include "analysis/version_format.h"
#include "base/file_holders.h"
#include "base/text_limit.h"

namespace tl {

namespace {

// The most of a scanned page kept in memory instead of the temporary file.
// Most pages fit, and a page held costs no file made, copied and removed
// beside the others'; the buffer grows only as far as the page needs.
constexpr std::size_t kHeldScanBytes = 192 * 1024;

// The new version's name with the extension ".$$$"; the extension is looked
// for in the file name only, never in a directory's name.
std::string TemporaryPathFor(const std::string& new_version_path) {
  const std::size_t slash = new_version_path.rfind('/');
  const std::size_t dot = new_version_path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return new_version_path + ".$$$";
  return new_version_path.substr(0, dot) + ".$$$";
}

// A previous version must at least hold the end of its identifier list;
// the list, up to its ">", is appended to `list`.
bool ReadIdentifierList(InputFile& version, std::string& list) {
  while (version.Refill()) {
    const std::size_t n = static_cast<std::size_t>(version.end() - version.cur());
    const char* gt = static_cast<const char*>(std::memchr(version.cur(), '>', n));
    const std::size_t take = gt ? static_cast<std::size_t>(gt - version.cur()) + 1 : n;
    list.append(version.cur(), take);
    if (gt) return true;
    version.Consume(n);
  }
  return false;
}

std::uint8_t ChangeMaskOf(const ProfileValues& v) {
  return static_cast<std::uint8_t>((v.ChangeInText ? change_bit::kText : 0) |
                                   (v.ChangeInImages ? change_bit::kImageNames : 0) |
                                   (v.ChangeInLinks ? change_bit::kLinks : 0));
}

std::uint8_t SearchMaskOf(const ProfileValues& v) {
  return static_cast<std::uint8_t>(
      (v.SearchText ? search_bit::kText : 0) | (v.SearchImages ? search_bit::kImageNames : 0) |
      (v.SearchLinks ? search_bit::kLinks : 0) | (v.SearchTitle ? search_bit::kTitle : 0) |
      (v.SearchComments ? search_bit::kComments : 0) | (v.SearchOther ? search_bit::kOther : 0));
}

std::string TitleOutput(std::string_view name) {
  std::string title;
  for (char c : name)
    if (c != '\r' && c != '\n' && c != '>') title.push_back(c);
  // The title becomes an item's name: no remote control bytes in it.
  title = BlankControlCharacters(title);
  std::size_t begin = 0;
  std::size_t end = title.size();
  while (begin < end && IsSpaceChar(title[begin])) ++begin;
  while (end > begin && IsSpaceChar(title[end - 1])) --end;
  return title.substr(begin, end - begin);
}

void TellDiskFull(UserInterfacePort& ui) {
  ui.ShowMessage(std::string(kDiskFullMessage), std::string(), MessageIcon::Warning,
                 MessageButtons::Ok);
}

PreparationResult Failed() { return PreparationResult{}; }

}  // namespace

bool CollectLinksFromVersion(const std::string& version_path, std::vector<std::string>& links,
                             const std::string& location, const CProfile& item) {
  InputFile version(version_path, /*text_mode=*/true);
  if (!version.is_open()) return false;
  ScanLinks(version, BaseOf(location), item, links);
  return true;
}

PreparationResult PreparePage(const PreparationRequest& request, const CProfile& item,
                              UserInterfacePort& ui) {
  // 1. Nothing retrieved: at most the links of the stored version.
  if (request.retrieved_file_path.empty()) {
    PreparationResult result;
    if (request.previous_version_path.empty()) return result;
    if (request.collect_links) {
      if (!CollectLinksFromVersion(request.previous_version_path, result.links, request.location,
                                   item))
        return result;
    } else if (!InputFile(request.previous_version_path, true).is_open()) {
      return result;
    }
    result.status = PreparationStatus::kLinksCollected;
    return result;
  }

  // 2-3. The page, and the temporary file beside the new version (which needs
  // a name: an empty one would put the temporary file in the current directory).
  if (request.new_version_path.empty()) return Failed();
  InputFile page(request.retrieved_file_path, /*text_mode=*/true);
  if (!page.is_open()) return Failed();
  // The scanned page stays in memory while it is small; a larger one goes
  // to the temporary file, which is then copied behind the header.
  const std::string temporary_path = TemporaryPathFor(request.new_version_path);
  RemovalGuard temporary_removal(temporary_path);  // on every way out
  std::optional<OutputFile> temporary(std::in_place, temporary_path, kHeldScanBytes);

  // 4. What this call needs from the item, taken once under its lock.
  const ProfileValues values = item.Snapshot();
  const std::string base = BaseOf(request.location);
  std::optional<KeywordExpression> expression;
  std::optional<KeywordScan> keywords;
  if (!values.Keywords.empty()) {
    expression.emplace(CompileKeywords(values.Keywords));
    keywords.emplace(*expression, SearchMaskOf(values));
  }
  ScanContext context{item};
  context.change_mask = ChangeMaskOf(values);
  context.date = request.date_text;
  context.location = request.location;
  context.base = base;
  context.keywords = keywords ? &*keywords : nullptr;
  context.name = values.Name;

  PreparationResult result;
  if (request.collect_links) context.links = &result.links;

  // 5. A previous version must be readable up to the end of its list, which
  // is all the comparison reads of it.
  const bool has_previous = !request.previous_version_path.empty();
  std::string previous_list;
  if (has_previous) {
    InputFile previous(request.previous_version_path, /*text_mode=*/false);
    if (!previous.is_open() || !ReadIdentifierList(previous, previous_list)) {
      return Failed();
    }
  }

  // 6-7. The scan.
  const std::string type = LowerAsciiCopy(request.file_type);
  ScanOutcome outcome;
  if (type == ".htm") {
    outcome = ScanHtml(page, *temporary, context);
    if (kind::IsChannelWithLinks(values.Kind)) result.title = TitleOutput(context.name);
  } else if (type == ".txt" || type == ".tex") {
    outcome = ScanText(page, *temporary, context);
  } else {
    return Failed();
  }
  page.Close();
  const bool scan_written = temporary->Close();
  if (temporary->disk_full()) outcome.disk_full = true;  // the last buffer may fail at close
  const bool spilled = temporary->spilled();
  if (!spilled) temporary_removal.Keep();  // never made: nothing to remove
  if (outcome.disk_full) {
    TellDiskFull(ui);
    result.status = PreparationStatus::kDiskFull;
    return result;
  }

  // 8. The new version's head: list, banner, base line.
  std::string prefix;
  AppendIdentifierList(prefix, context.identifiers);
  AppendBannerComment(prefix, {.name = context.name,
                               .date = request.date_text,
                               .location = request.location,
                               .keywords = values.Keywords,
                               .change_threshold = values.ChangeThreshold});
  AppendBaseLine(prefix, base);

  // 9. The keyword outcome, weighed by how much the page changed: the
  // identifier lists, which open both versions, are all that is compared.
  std::optional<float> percent;
  if (has_previous) percent = PercentChange(previous_list, prefix);
  const bool relevant =
      !outcome.stopped &&
      DecideUpdate(outcome.keyword_result, percent, values.ChangeThreshold, values.ExcludeMatching);
  if (request.only_if_reported && !relevant && !outcome.stopped && scan_written) {
    result.status = PreparationStatus::kPrepared;
    return result;
  }

  // 10. The new version: the head, then the prepared page.
  UniqueFd scanned;
  struct stat scanned_stat {};
  if (spilled) {
    scanned.Reset(::open(temporary_path.c_str(), O_RDONLY | O_CLOEXEC));
    // Only a file we wrote is copied: never a device that reads forever.
    if (!scanned.valid() || ::fstat(scanned.get(), &scanned_stat) != 0 ||
        !S_ISREG(scanned_stat.st_mode))
      return Failed();
  }
  OutputFile version(request.new_version_path);
  if (!version.is_open()) return Failed();
  version.Write(prefix);
  if (spilled)
    version.CopyFrom(scanned.get(), static_cast<std::uint64_t>(scanned_stat.st_size));
  else
    version.Write(temporary->held());
  const bool version_written = version.Close();
  if (version.disk_full()) {
    TellDiskFull(ui);
    result.status = PreparationStatus::kDiskFull;
    return result;
  }
  if (!scan_written || !version_written) {
    result.status = PreparationStatus::kFailed;
    return result;
  }
  if (outcome.stopped) {
    result.status = PreparationStatus::kStopped;
    return result;
  }
  result.status = PreparationStatus::kPrepared;
  result.relevant = relevant;
  return result;
}

}  // namespace tl
