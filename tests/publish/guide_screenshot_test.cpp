// The published guide in a real browser: Debian's chromium, headless, takes
// screenshots of the frame page at desktop size and of the frameless pages
// at phone size (kept in TL_SCREENSHOT_DIR when it is set). The pictures are
// for people to look at; the test checks that the browser rendered them at
// the size asked for, and that each shows far more than an empty page of
// that size does (frames, style sheet and images loaded).
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "publish/publish_fixture.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChromium = "/usr/bin/chromium";

// Width and height from a PNG file's header; {0, 0} when it is none.
std::pair<int, int> PngSize(const fs::path& path) {
  const std::string bytes = test::ReadFile(path);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto word = [&](std::size_t at) {
    int value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  return {word(16), word(20)};
}

class GuideScreenshotTest : public test::PublishFixture {
 protected:
  fs::path Shoot(const std::string& file, int width, int height, const std::string& name) {
    const char* keep = std::getenv("TL_SCREENSHOT_DIR");
    const fs::path dir = keep && *keep ? fs::path(keep) : sandbox.path();
    fs::create_directories(dir);
    const fs::path picture = dir / name;
    fs::remove(picture);
    std::string command =
        std::string(kChromium) +
        " --headless --disable-gpu --no-first-run --disable-background-networking"
        " --disable-component-update --disable-sync --hide-scrollbars"
        " --user-data-dir=" +
        (sandbox / ("profile-" + name)).string() + (::geteuid() == 0 ? " --no-sandbox" : "") +
        " --window-size=" + std::to_string(width) + "," + std::to_string(height) +
        " --screenshot=" + picture.string() + " file://" + file + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return picture;
  }
};

TEST_F(GuideScreenshotTest, TheGuideRendersOnDesktopAndPhone) {
  if (::access(kChromium, X_OK) != 0) GTEST_SKIP() << kChromium << " is not installed";
  BuildTree();
  ASSERT_TRUE(Publish(Job()).site_replaced);
  struct Shot {
    std::string page;
    int width, height;
    std::string name;
  } shots[] = {
      {"Ch_Guide.htm", 1280, 800, "guide-desktop.png"},
      {"Mv_Pub/News00.htm", 1280, 800, "guide-folder-desktop.png"},
      {"Ch_Guide.htm", 390, 844, "guide-phone.png"},
      {"NoFrame/News00.htm", 390, 844, "guide-folder-phone.png"},
  };
  // An empty page at each size: its picture is a small, flat PNG.
  const std::string empty = sandbox.dir() + "empty.htm";
  test::WriteFile(empty, "<!DOCTYPE html><title>empty</title>\n");
  std::map<int, std::uintmax_t> empty_size;
  for (const auto& shot : shots) {
    if (empty_size.contains(shot.width)) continue;
    const std::string name = "empty-" + std::to_string(shot.width) + ".png";
    empty_size[shot.width] = fs::file_size(Shoot(empty, shot.width, shot.height, name));
  }
  for (const auto& shot : shots) {
    const fs::path picture = Shoot(publish_dir() + shot.page, shot.width, shot.height, shot.name);
    EXPECT_EQ(PngSize(picture), std::make_pair(shot.width, shot.height)) << shot.name;
    EXPECT_GT(fs::file_size(picture), 4 * empty_size[shot.width]) << shot.name;
  }
}

}  // namespace
}  // namespace tl
