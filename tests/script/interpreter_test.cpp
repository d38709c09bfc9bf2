// The command-file language: argument splitting, expansion, the flow of a
// run (modes, error actions, dialogs, the answer) and the TEMP directory.
#include <gtest/gtest.h>

#include "base/ui_port.h"
#include "command_fixture.h"

namespace tl::test {
namespace {

using Args = std::array<std::string, 4>;

// Covers the command language from its parts up to whole runs: splitting a line, expanding
// variables and paths, then scripts judged by their answer and by the dialogs that ui recorded.
// Two kinds of trouble are kept apart throughout. A line that fails its check brings up an error
// dialog, while a command that fails when executed follows the current error action. Tests that
// need particular dialog answers queue them before the run, in the order in which the dialogs will
// appear.
TEST(SplitArgumentsTest, BlanksQuotesAndLimits) {
  // The result has four places, and unused ones are empty. An unclosed quote loses its own
  // argument but not those before it, so x followed by an unclosed word gives x alone.
  const struct {
    const char* text;
    Args args;
  } cases[] = {
      {"  one  ", {"one", "", "", ""}},
      {"two words", {"two", "words", "", ""}},
      {"\"two words\"", {"two words", "", "", ""}},
      {"\" kept \" next", {" kept ", "next", "", ""}},
      {"a\tb  c d e f", {"a", "b", "c", "d"}},  // past the fourth is ignored
      {"ab\"cd\" e", {"ab", "cd", "e", ""}},    // a quote inside a word ends it
      {"\"unclosed text", {"", "", "", ""}},
      {"x \"unclosed", {"x", "", "", ""}},
      {"", {"", "", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitArguments(c.text), c.args) << c.text;
}

class InterpreterTest : public CommandFixture {};

TEST_F(InterpreterTest, ExpansionOfTextAndPaths) {
  CommandInterpreter run(env, false);
  run.user_variables = {{"D", doc.cache_dir()}, {"name", "file.txt"}};
  const std::string temp = work + "TEMP5";
  // The two expansions differ on purpose. Text keeps slashes as written, while a path loses its
  // trailing slash and has doubled backslashes turned into one slash. An absolute path outside the
  // known directories is taken as relative, so /etc/passwd lands under TEMP5. A ".." is fine as
  // text but yields no path at all.
  const struct {
    const char* text;
    std::optional<std::string> as_text;
    std::optional<std::string> as_path;
  } cases[] = {
      {"$(CACHE)", doc.cache_dir(), doc.cache_dir().substr(0, doc.cache_dir().size() - 1)},
      {"$( CACHE )x", doc.cache_dir() + "x", doc.cache_dir() + "x"},
      {"$(cache)", std::nullopt, std::nullopt},  // names are case-sensitive
      {"$(CACHE", std::nullopt, std::nullopt},
      {"$(D)$(name)", doc.cache_dir() + "file.txt", doc.cache_dir() + "file.txt"},
      {"a.txt", "a.txt", temp + "/a.txt"},  // relative: in the base directory
      {"$(PROGRAM)b.txt", program + "b.txt", program + "b.txt"},
      {"sub\\\\x\\\\", "sub\\\\x\\\\", temp + "/sub/x"},
      {"/etc/passwd", "/etc/passwd", temp + "/etc/passwd"},
      {"$(WORK)../x", work + "../x", std::nullopt},
      {"$(TEMP)", work + "/TEMP5/", temp},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run.ExpandText(c.text), c.as_text) << c.text;
    EXPECT_EQ(run.ExpandPath(c.text), c.as_path) << c.text;
  }
}

// One run per case: the answer and the messages shown.
struct FlowCase {
  const char* name;
  const char* script;
  bool first_time;
  // Stays 1 for lines that only fail their check, and for a script with nothing to execute. It is
  // 0 after a failure that stops the run or enters break mode, unless Success: TRUE came first.
  int answer;
  std::vector<std::string> messages;
  // The number of error dialogs, which come from failed checks. A command that fails in execution
  // does not add to it.
  int errors = 0;
};

class FlowTest : public CommandFixture, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(FlowTest, AnswerAndMessages) {
  const FlowCase& c = GetParam();
  EXPECT_EQ(Run(c.script, c.first_time), c.answer);
  EXPECT_EQ(Messages(), c.messages);
  EXPECT_EQ(static_cast<int>(Errors().size()), c.errors);
}

// In break mode only lines marked with ~ run. After a failed Delete the plain Message is skipped
// and the marked one shown, with answer 0. Break: TRUE set by the script itself leaves the answer
// at 1, and the Break: FALSE that ends the section needs the mark too, or it would be skipped.
// Command names and keywords ignore case, but directory names such as CACHE do not.
INSTANTIATE_TEST_SUITE_P(
    Runs, FlowTest,
    ::testing::Values(
        FlowCase{"CommentsOnly", "; one\n   ; two\n\n", false, 1, {}},
        FlowCase{"FirstTimeStopFirstRun", "FirstTime: STOP\nMessage: later\n", true, 1, {}},
        FlowCase{"FirstTimeStopLaterRun", "FirstTime: STOP\nMessage: later\n", false, 1, {"later"}},
        FlowCase{"FirstTimeBreak", "FirstTime: BREAK\nMessage: a\n~Message: b\n", true, 1, {"b"}},
        FlowCase{"OnErrorStop", "OnError: STOP\nDelete: missing.txt\nMessage: no\n", false, 0, {}},
        FlowCase{"OnErrorStopAfterSuccess",
                 "Success: TRUE\nOnError: STOP\nDelete: missing.txt\n",
                 false,
                 1,
                 {}},
        FlowCase{"DefaultBreaksOnFailure",
                 "Delete: missing.txt\nMessage: skipped\n~Message: marked\n",
                 false,
                 0,
                 {"marked"}},
        FlowCase{"BreakSectionEnds",
                 "Break: TRUE\nMessage: a\n~Message: b\n~Break: FALSE\nMessage: c\n",
                 false,
                 1,
                 {"b", "c"}},
        FlowCase{"OnErrorContinue",
                 "OnError: CONTINUE\nDelete: missing.txt\nMessage: on\n",
                 false,
                 1,
                 {"on"}},
        FlowCase{"QuotedArgument", "Message: \"two words\"\n", false, 1, {"two words"}},
        FlowCase{"TwoArgumentsFailTheCheck",
                 "Message: two words\nMessage: after\n",
                 false,
                 1,
                 {"after"},
                 1},
        FlowCase{"LineBreaks", "Message: one\\ntwo\\r\n", false, 1, {"one\ntwo\r"}},
        FlowCase{"VersionAhead", "Version: t.4.0\nMessage: no\n", false, 0, {}},
        FlowCase{"VersionSame", "Version: t.3.1\nMessage: yes\n", false, 1, {"yes"}},
        FlowCase{"VariableSetAgain",
                 "Variable: v one\nVariable: v two\nMessage: $(v)\n",
                 false,
                 1,
                 {"two"}},
        FlowCase{"DirectoryNameRefusedAsVariable", "Variable: CACHE x\n", false, 1, {}, 1},
        FlowCase{"UnknownCommand", "Frobnicate: now\n", false, 1, {}, 1},
        FlowCase{"NoColon", "Message hello\n", false, 1, {}, 1},
        FlowCase{
            "CaseInsensitiveNamesAndKeywords", "mEsSaGe: hi\nonerror: stop\n", false, 1, {"hi"}},
        FlowCase{"BadKeyword", "OnError: SOMETIMES\n", false, 1, {}, 1},
        FlowCase{"DirectoryLowerCaseFails", "Directory: cache\\sub\n", false, 1, {}, 1},
        FlowCase{"PauseIsShort", "Pause: 0.01\nPause: -3\nMessage: done\n", false, 1, {"done"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// D holds the program directory with its trailing slash, so $(D)x needs no separator of its own.
TEST_F(InterpreterTest, VariableExpandedWhenSet) {
  // The cases above compare texts; this one the directory value itself.
  EXPECT_EQ(Run("Variable: D $(PROGRAM)\nMessage: $(D)x\n"), 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{program + "x"});
}

TEST_F(InterpreterTest, ErrorDialogCountsEveryPhysicalLine) {
  // Quit in the error dialog ends the run with answer 0, whereas the same kind of failure followed
  // by going on leaves it at 1.
  ui.QueueDialogAnswers({CommandDialogAnswer::Quit});
  EXPECT_EQ(Run("; comment\n\n   ; indented comment\nMessage: a b\nMessage: never\n"), 0);
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  // Comments and blank lines count: two comments and one empty line come first, so the faulty line
  // is number 4.
  EXPECT_EQ(errors[0].line_number, "Line number 4");
  EXPECT_EQ(errors[0].original, "Message: a b");
  // The command name and all four argument places are joined with blanks. With a and b filled, the
  // two empty places leave two blanks at the end.
  EXPECT_EQ(errors[0].interpreted, "Message a b  ");
  EXPECT_EQ(errors[0].caption, "Marrowvane - Error");
  EXPECT_TRUE(Messages().empty());
}

// Continue after a failure does not enter break mode, so the unmarked Message line still runs.
// Quit ends the run with answer 0.
TEST_F(InterpreterTest, PromptOnErrorContinuesOrQuits) {
  ui.QueueDialogAnswers({CommandDialogAnswer::Continue, CommandDialogAnswer::Quit});
  EXPECT_EQ(Run("OnError: PROMPT\nDelete: gone.txt\nMessage: after\nDelete: gone2.txt\n"
                "Message: never\n"),
            0);
  EXPECT_EQ(Texts(CommandDialogKind::Prompt),
            (std::vector<std::string>{"Delete: gone.txt", "Delete: gone2.txt"}));
  EXPECT_EQ(Messages(), std::vector<std::string>{"after"});
}

// Quitting keeps the answer reached so far. Success: TRUE stands between the two dialogs, so the
// run ends with 1 although its last line was not reached.
TEST_F(InterpreterTest, ConfirmQuitStops) {
  ui.QueueDialogAnswers({CommandDialogAnswer::Continue, CommandDialogAnswer::Quit});
  EXPECT_EQ(Run("Confirm: first\nSuccess: TRUE\nConfirm: second\nMessage: never\n"), 1);
  EXPECT_EQ(Texts(CommandDialogKind::Prompt), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(InterpreterTest, DebugDialogRunsSkipsOrQuits) {
  ui.QueueDialogAnswers(
      {CommandDialogAnswer::Skip, CommandDialogAnswer::Continue, CommandDialogAnswer::Quit});
  // The line that switches debugging on has no dialog itself, so the three queued answers belong
  // to the three Message lines: the first is skipped, the second runs and the third ends the run
  // before it is shown.
  EXPECT_EQ(Run("Debug: TRUE\nMessage: skipped\nMessage: \"shown here\"\nMessage: quit\n"), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{"shown here"});
  std::vector<CommandDialog> debug;
  for (const auto& d : ui.dialogs())
    if (d.kind == CommandDialogKind::Debug) debug.push_back(d);
  ASSERT_EQ(debug.size(), 3u);
  EXPECT_EQ(debug[1].original, "Message: \"shown here\"");
  // The single argument leaves three places empty, hence the three blanks at the end.
  EXPECT_EQ(debug[1].interpreted, "Message: shown here   ");
  EXPECT_EQ(debug[1].caption, "Marrowvane - Debug Mode");
}

TEST_F(InterpreterTest, TempDirectoryIsFreshAndGoneAfterwards) {
  // Stands for a directory left by an earlier run. Relative names are looked up in TEMP5, so the
  // copy below would find stale.txt if the run did not clear the directory first.
  WriteFile(sandbox / "TEMP5/stale.txt", "old");
  EXPECT_EQ(Run("OnError: STOP\nCopy: stale.txt $(WORK)got.txt\n"), 0);
  EXPECT_FALSE(Exists("got.txt"));
  EXPECT_FALSE(Exists("TEMP5"));

  // The second command finds a.txt by its bare name because $(TEMP) is also the base for relative
  // paths, and the directory lasts for the whole run. The backslash in the pattern works as a
  // separator.
  EXPECT_EQ(Run("Copy: $(PROGRAM)seed\\*.txt $(TEMP)\nCopy: a.txt $(WORK)a.txt\n"), 1);
  EXPECT_EQ(ReadFile(sandbox / "a.txt"), "alpha");
  EXPECT_FALSE(Exists("TEMP5"));
}

TEST_F(InterpreterTest, DirectoryMovesTheBaseForRelativePaths) {
  std::filesystem::create_directories(doc.cache_dir() + "sub");
  // Relative names now resolve in the sub directory of the cache instead of TEMP5, so what these
  // commands make is still there after the run.
  EXPECT_EQ(Run("Directory: CACHE\\sub\nCreate: made\nCopy: $(PROGRAM)seed/a.txt copied.txt\n"), 1);
  EXPECT_TRUE(std::filesystem::is_directory(doc.cache_dir() + "sub/made"));
  EXPECT_EQ(ReadFile(doc.cache_dir() + "sub/copied.txt"), "alpha");
}

TEST_F(InterpreterTest, UnreadableFileIsNotARun) {
  EXPECT_EQ(RunCommandFile((sandbox / "missing.txt").string(), true, env), 0);
  // A file that cannot be read must not leave a temporary directory behind either.
  EXPECT_FALSE(Exists("TEMP5"));
}

TEST_F(InterpreterTest, StopRequestEndsTheRunBetweenLines) {
  // The interpreter asks this callback during the run. The state is set before the run starts, so
  // even the first line is not executed and the answer is 0.
  env.stop_requested = [this] { return admin->GetUpdateState() == state::kStopRequested; };
  admin->SetUpdateState(state::kStopRequested);
  EXPECT_EQ(Run("Message: never\n"), 0);
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace tl::test
