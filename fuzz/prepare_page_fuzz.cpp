// Page preparation over arbitrary bytes: the first byte picks the options
// (file type, keywords, change and search areas, a previous version), the
// rest is the retrieved page. Nothing may crash, hang or trip a sanitizer.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "analysis/page_prepare.h"
#include "analysis/relevancy.h"
#include "analysis/version_compare.h"
#include "support/stand_ins.h"

namespace {

const std::string& WorkDir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/tl-prepare-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    static std::string made = pattern;
    atexit([] {
      unlink((made + "/web0.htm").c_str());
      rmdir(made.c_str());
    });
    return made + "/";
  }();
  return dir;
}

void WriteAll(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) abort();
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t options = data[0];
  ++data;
  --size;
  const std::string dir = WorkDir();
  const std::string page = dir + "web0.htm";
  const std::string version = dir + "tmp0.htm";
  const std::string previous = dir + "prev.htm";
  WriteAll(page, data, size);

  tl::CProfile item(1);
  item.SetName("Fuzz");
  item.SetKind(options & 0x40 ? tl::kind::kChannelFollowing : tl::kind::kUnseen);
  item.SetChangeInImages(options & 0x02 ? 1 : 0);
  item.SetSearchOther(options & 0x04 ? 1 : 0);
  item.SetSearchTitle(options & 0x04 ? 1 : 0);
  item.SetSearchComments(options & 0x08 ? 1 : 0);
  // Keywords taken from the page itself exercise odd expressions too.
  if (options & 0x10) {
    const size_t length = size < 40 ? size : 40;
    item.SetKeywords(std::string(reinterpret_cast<const char*>(data), length));
  }
  if (options & 0x20) tl::CompileKeywords(std::string(reinterpret_cast<const char*>(data), size));

  tl::test::SilentUi ui;
  tl::PreparationRequest request;
  request.retrieved_file_path = page;
  request.new_version_path = version;
  request.date_text = "1997/05/02 - 10:30 AM";
  request.location = "http://www.example.test/a/b/index.htm";
  request.file_type = options & 0x01 ? ".txt" : ".htm";
  request.collect_links = true;
  if (options & 0x80) {
    WriteAll(previous, data, size);  // the page itself as a (damaged) previous version
    request.previous_version_path = previous;
  }
  tl::PreparePage(request, item, ui);

  // The stored version read back as the highlight pages and a later update would.
  tl::BlockList newer;
  tl::BlockList older;
  if (std::FILE* file = std::fopen(version.c_str(), "rb")) {
    tl::ReadBlockList(file, newer);
    std::fclose(file);
  }
  tl::ReadBlockList(std::string_view(reinterpret_cast<const char*>(data), size), older);
  tl::PairBlocks(newer, older);
  std::vector<std::string> links;
  tl::CollectLinksFromVersion(version, links, request.location, item);
  unlink(version.c_str());
  unlink(previous.c_str());
  return 0;
}
