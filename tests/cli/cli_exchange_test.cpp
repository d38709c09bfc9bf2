// tidelantern-cli export and import, and the initial profiles of the life
// cycle, on real working directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/cli_runner.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::CliRunner;

// A Subject with two Channels, one of them with a password.
void FillSource(const CliRunner& cli) {
  // A failed ASSERT leaves only this helper, not the test that called it. The Subject gets Id 0,
  // which the two Channels below name as their parent, and they become 1 and 2.
  ASSERT_EQ(cli.Run({"add-subject", "World News"}).status, 0);
  ASSERT_EQ(cli.Run({"add-channel", "0", "www.cnn.test", "--name", "CNN"}).status, 0);
  // The value "-" makes the command read the password from standard input, which is the second
  // argument of Run.
  ASSERT_EQ(cli.Run({"add-channel", "0", "www.bbc.test", "--name", "BBC", "--set", "UserId=joe",
                     "--set", "Password=-"},
                    "s3cret\n")
                .status,
            0);
}

TEST(CliExchange, ExportThenImportBelowASubjectAndAsANewOne) {
  CliRunner source;
  FillSource(source);
  const std::string file = source.sandbox().dir() + "news";
  auto exported = source.Run({"export", "0", file});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, "");
  ASSERT_TRUE(fs::exists(file + ".exp"));  // the extension is added

  // The second runner has a working directory of its own, so its Ids start at 0 again.
  CliRunner target;
  ASSERT_EQ(target.Run({"add-subject", "Local"}).status, 0);
  // With --below the imported Subject goes inside item 0. The new Ids are printed parent first,
  // one on each line.
  auto below = target.Run({"import", file + ".exp", "--select", "0", "--below"});
  ASSERT_EQ(below.status, 0) << below.err;
  EXPECT_EQ(below.out, "1\n2\n3\n");
  // Without --below the Subject lands at the top level instead. Its items get the next free Ids, 4
  // to 6, not the 0 to 2 they had in the source.
  auto fresh = target.Run({"--json", "import", file + ".exp", "--select", "0"});
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(nlohmann::json::parse(fresh.out), nlohmann::json({4, 5, 6}));

  // Each level indents by two spaces, followed by Id, Kind and Name. Subjects show Kind 1 and
  // these Channels Kind 5.
  EXPECT_EQ(target.Run({"list"}).out,
            "0 1 Local\n"
            "  1 1 World News\n"
            "    2 5 CNN\n"
            "    3 5 BBC\n"
            "4 1 World News\n"
            "  5 5 CNN\n"
            "  6 5 BBC\n");
  // The user name and password travel in the exported file, but the directory is assigned by the
  // target.
  auto bbc = nlohmann::json::parse(target.Run({"--json", "show", "6"}).out);
  EXPECT_EQ(bbc["UserId"], "joe");
  EXPECT_EQ(bbc["HasPassword"], true);
  EXPECT_EQ(bbc["SubjectDir"], "WorldN00/");
  EXPECT_EQ(bbc["SuccessCount"], 0);
  auto inner = nlohmann::json::parse(target.Run({"--json", "show", "3"}).out);
  // Channel 3 sits two levels down, below World News inside Local, yet its directory is that of
  // the top-level Subject.
  EXPECT_EQ(inner["SubjectDir"], "Local00/");
  // The password is kept protected in the target's profile.
  const std::string profile = test::ReadFile(target.cache_dir() + "Marrowv.prf");
  EXPECT_EQ(profile.find("s3cret"), std::string::npos);
}

TEST(CliExchange, RefusalsAndUsage) {
  CliRunner cli;
  FillSource(cli);
  const std::string file = cli.sandbox().dir() + "cnn.exp";
  // Id 1 is the CNN Channel, so this file holds a Channel without any Subject around it.
  ASSERT_EQ(cli.Run({"export", "1", file}).status, 0);

  auto missing = cli.Run({"import", cli.sandbox().dir() + "missing.exp"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Cannot open file for import!\n");
  auto nowhere = cli.Run({"import", file});  // a Channel needs a place
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_EQ(nowhere.err,
            "Can't import this file at this location in your list.\nPlease select a channel "
            "first.\n");
  // Forty characters are too few for a whole Channel. The import must fail without printing an Id,
  // and the list further down shows that no partial item stayed.
  test::WriteFile(cli.sandbox() / "cut.exp", test::ReadFile(file).substr(0, 40));
  auto cut = cli.Run({"import", cli.sandbox().dir() + "cut.exp", "--select", "0"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.out, "");
  auto no_item = cli.Run({"export", "99", file});
  EXPECT_EQ(no_item.status, 1);
  EXPECT_EQ(no_item.err, "There is no item with the Id 99.\n");
  auto unwritable = cli.Run({"export", "0", cli.sandbox().dir() + "no/such/dir/x.exp"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err, "Cannot open file for export!\n");

  // Wrong usage ends with status 2, while a well-formed command that is refused ends with 1. In
  // the second call the file exists, so what is wrong is --below without --select.
  EXPECT_EQ(cli.Run({"import"}).status, 2);
  EXPECT_EQ(cli.Run({"import", file, "--below"}).status, 2);
  EXPECT_EQ(cli.Run({"export", "0"}).status, 2);
  // Nothing of it changed the tree.
  EXPECT_EQ(cli.Run({"list"}).out, "0 1 World News\n  1 5 CNN\n  2 5 BBC\n");

  // The selected item is itself a Channel, so the import goes beside it, under World News. That
  // Subject already has a CNN, hence the name "CNN (2)".
  auto channel = cli.Run({"import", file, "--select", "2"});
  ASSERT_EQ(channel.status, 0) << channel.err;
  EXPECT_EQ(channel.out, "3\n");
  EXPECT_NE(cli.Run({"list"}).out.find("  3 5 CNN (2)\n"), std::string::npos);
}

TEST(CliExchange, InitialProfileIsImportedAtTheNextStart) {
  CliRunner source;
  FillSource(source);
  CliRunner target;
  // The target has not run yet, so its cache directory must be made before the source can export
  // into it.
  fs::create_directories(target.cache_dir());
  ASSERT_EQ(source.Run({"export", "0", target.cache_dir() + "news.ipr"}).status, 0);

  // A plain list is enough to trigger the import, since it happens at the start of the program.
  // Afterwards the .ipr is gone and an .ipb stands in its place.
  auto first = target.Run({"list"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "0 1 World News\n  1 5 CNN\n  2 5 BBC\n");
  EXPECT_FALSE(fs::exists(target.cache_dir() + "news.ipr"));
  EXPECT_TRUE(fs::exists(target.cache_dir() + "news.ipb"));
  // Saved with the profile, and not imported a second time.
  ASSERT_EQ(source.Run({"export", "0", target.cache_dir() + "news.ipr"}).status, 0);
  // The .ipb of the first import is still there when the second .ipr arrives. The tree stays the
  // same, and the new .ipr is gone all the same.
  EXPECT_EQ(target.Run({"list"}).out, first.out);
  EXPECT_FALSE(fs::exists(target.cache_dir() + "news.ipr"));
}

}  // namespace
}  // namespace tl
