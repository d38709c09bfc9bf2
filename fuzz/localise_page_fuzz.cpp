// Image localisation over arbitrary page bytes: the page is read, cut into
// tag pieces, its links and image sources rewritten, and written again.
// Images are never fetched (the fetcher fails at once, without a pause).
// Nothing may crash, hang or trip a sanitizer.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/ui_port.h"
#include "publish/image_localise.h"
#include "support/stand_ins.h"

namespace {

class NoFetch : public tl::ImageFetcher {
 public:
  tl::ImageFetchResult FetchImage(const std::string&, const std::string&) override {
    return tl::ImageFetchResult::kFailed;
  }
};

const std::string& WorkDir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/tl-localise-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    static std::string made = pattern;
    atexit([] {
      unlink((made + "/S/page.htm").c_str());
      rmdir((made + "/S/loc_img").c_str());
      rmdir((made + "/S").c_str());
      rmdir(made.c_str());
    });
    mkdir((made + "/S").c_str(), 0700);
    return made + "/";
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tl::test::SilentUi ui;
  static NoFetch fetcher;
  const std::string text(reinterpret_cast<const char*>(data), size);

  tl::PagePiece piece{text};
  tl::RewritePiece(piece, "http://h.test/a/b/");
  tl::LocalImageExtension(text);

  const std::string page = WorkDir() + "S/page.htm";
  FILE* out = std::fopen(page.c_str(), "wb");
  if (!out) return 0;
  std::fputs("<BASE HREF=\"http://h.test/a/\">\n", out);
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  tl::ImageLocaliser localiser(fetcher, ui, [](std::chrono::milliseconds) {});
  localiser.BeginRun(WorkDir(), 1, {});
  bool out_of_disk = false;
  localiser.LocalisePage(page, "S/", out_of_disk);
  return 0;
}
