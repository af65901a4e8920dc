// doscmd as a whole: its tail, empty lines, remarks and refused lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using testsupport::CrLf;
using testsupport::ListDir;
using testsupport::RunOptions;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(Interpreter, RunsOneLineGivenInOneOrSeveralArguments) {
  TempDir dir;
  RunOptions options;
  // The lines name X.TXT without a directory, so doscmd has to start in the temporary one.
  options.cwd = dir.Path();
  struct Case {
    std::vector<std::string> argv;
    int status;
    std::string out;
    bool deletes = false;  // whether the line's del of X.TXT runs
  };
  // The cases cover the tail given whole and in pieces, lines that do nothing and succeed, and
  // lines refused before their del can run. The last is too long with its 300 letters alone, as a
  // line holds 255.
  const Case cases[] = {
      {{"doscmd", "/c"}, 0, ""},
      {{"doscmd", "/c   "}, 0, ""},
      {{"doscmd", "/c rem a | b & c >x"}, 0, ""},
      {{"doscmd", "/C", "REM", "anything"}, 0, ""},
      {{"doscmd", "/c del X.TXT | more"},
       1,
       CrLf({"Pipes (|) and command chains (&) are not supported"})},
      {{"doscmd", "/c del X.TXT & del Y.TXT"},
       1,
       CrLf({"Pipes (|) and command chains (&) are not supported"})},
      {{"doscmd", "/c del X.TXT >"}, 1, CrLf({"Syntax error: no file name after < or >"})},
      {{"doscmd", "/c", "del", "X.TXT>NUL"}, 0, "", true},
      {{"doscmd", "/c   DEL   X.TXT   "}, 0, "", true},
      {{"doscmd", "/c del " + std::string(300, 'A')}, 1, CrLf({"Command line too long"})},
  };
  for (const Case& c : cases) {
    // Written again for every case, since some of the lines delete it.
    WriteFile(dir / "X.TXT", "x");
    auto run = testsupport::Run(c.argv, options);
    EXPECT_EQ(run.status, c.status) << c.argv[1];
    EXPECT_EQ(run.out, c.out) << c.argv[1];
    EXPECT_EQ(run.err, "") << c.argv[1];
    // X.TXT is the only file put there, so an empty directory means that del ran; after a refused
    // line it must still be there.
    EXPECT_EQ(ListDir(dir.Path()).empty(), c.deletes) << c.argv[1];
  }
}

TEST(Interpreter, WithoutTheSwitchShowsUsage) {
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"doscmd"}, {"doscmd", "del", "X"}, {"doscmd", "/k", "del"}}) {
    auto run = testsupport::Run(argv);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The usage line goes to the console, which arrives here as standard error, while messages
    // about a refused line arrive on standard output.
    EXPECT_EQ(run.err, CrLf({"Usage: doscmd /c COMMAND-LINE (runs one DOS command)"}));
  }
}

TEST(Interpreter, AnOutputFileThatCannotBeMadeStopsTheCommand) {
  TempDir dir;
  WriteFile(dir / "X.TXT", "x");
  RunOptions options;
  options.cwd = dir.Path();
  auto run = testsupport::Run({"doscmd", "/c del X.TXT >NOWHERE\\OUT.TXT"}, options);
  EXPECT_EQ(run.status, 1);
  // The message appears on doscmd's own output, as the redirection it reports never came into
  // force.
  EXPECT_EQ(run.out, CrLf({"Path not found - NOWHERE\\OUT.TXT"}));
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"X.TXT"});
}

}  // namespace
