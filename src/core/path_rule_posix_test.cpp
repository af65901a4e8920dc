// The path rule with C mapped to a folder whose current directory is BBS\NET and D to another
// folder: expansion against the current directory, "." and "..", the root, other and invalid
// drives, and the split into directory, base name and extension.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/path_rule.h"
#include "core/run_state.h"
#include "platform/dos.h"
#include "support/test_support.h"

namespace {

using testsupport::MakeDirs;
using testsupport::TempDir;

template <int N>
std::string Str(const Text<N>& text) {
  return std::string(text.Data(), static_cast<size_t>(text.Length()));
}

class PathRule : public ::testing::Test {
 protected:
  void SetUp() override {
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    saved_ = saved;
    MakeDirs(c_ / "bbs/net");
    setenv("PARLOWEN_DRIVES", ("C=" + c_.Path() + ";D=" + d_.Path()).c_str(), 1);
    ASSERT_EQ(chdir((c_ / "bbs/net").c_str()), 0);
    StartUp();
  }
  void TearDown() override {
    ASSERT_EQ(chdir(saved_.c_str()), 0);
    unsetenv("PARLOWEN_DRIVES");
    StartUp();
  }
  // Reloads the drive map and the current directory.
  static void StartUp() {
    static char program[] = "parlowen";
    static char* argv[] = {program, nullptr};
    DosStartUp(1, argv);
  }
  std::string saved_;
  TempDir c_;
  TempDir d_;
};

TEST_F(PathRule, ExpandPathMakesAnAbsolutePathInCapitals) {
  struct Case {
    const char* name;
    const char* expanded;
  } cases[] = {
      {"file.zip", "C:\\BBS\\NET\\FILE.ZIP"},
      {"..\\x.tar.gz", "C:\\BBS\\X.TAR.GZ"},
      {".\\sub\\.\\f", "C:\\BBS\\NET\\SUB\\F"},
      {"..\\..\\..\\..\\deep.txt", "C:\\DEEP.TXT"},  // never above the root
      {"C:\\..", "C:\\"},
      {"c:\\", "C:\\"},
      {"\\abs\\file", "C:\\ABS\\FILE"},
      {"c:other", "C:\\BBS\\NET\\OTHER"},
      {"d:file", "D:\\FILE"},  // the root is D's current directory
      {"D:\\a\\..\\b", "D:\\B"},
      {"q:file", "Q:\\FILE"},  // an invalid drive: just the one backslash
      {"Q:..\\x\\y", "Q:\\X\\Y"},
      {"sub\\..", "C:\\BBS\\NET"},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(ExpandPath(c.name)), c.expanded) << c.name;
}

TEST_F(PathRule, SetPathPartsSplitsTheExpandedPath) {
  struct Case {
    const char* name;
    const char* fullPath;
    const char* dirPart;
    const char* namePart;
    const char* extPart;
  } cases[] = {
      {"file.zip", "C:\\BBS\\NET\\FILE.ZIP", "C:\\BBS\\NET\\", "FILE", ".ZIP"},
      {"..\\x.tar.gz", "C:\\BBS\\X.TAR.GZ", "C:\\BBS\\", "X", ".TAR"},
      {"README", "C:\\BBS\\NET\\README", "C:\\BBS\\NET\\", "README", ""},
      {"LONGFILENAME.TXT", "C:\\BBS\\NET\\LONGFILENAME.TXT", "C:\\BBS\\NET\\", "LONGFILE", ".TXT"},
      {"a.b.c", "C:\\BBS\\NET\\A.B.C", "C:\\BBS\\NET\\", "A", ".B.C"},
      {"C:\\..", "C:\\", "C:\\", "", ""},
      {"q:data.zip", "Q:\\DATA.ZIP", "Q:\\", "DATA", ".ZIP"},
  };
  for (const Case& c : cases) {
    SetPathParts(c.name);
    EXPECT_EQ(Str(RunState.FullPath), c.fullPath) << c.name;
    EXPECT_EQ(Str(RunState.DirPart), c.dirPart) << c.name;
    EXPECT_EQ(Str(RunState.NamePart), c.namePart) << c.name;
    EXPECT_EQ(Str(RunState.ExtPart), c.extPart) << c.name;
  }
}

TEST_F(PathRule, LongPathsAreCutByTheFieldsNotByTheExpansion) {
  std::string directory = "\\" + std::string(70, 'd') + "\\" + std::string(20, 'e') + "\\";
  std::string name = directory + "file.zip";
  Joined expanded = ExpandPath(name.c_str());
  std::string expected = "C:\\" + std::string(70, 'D') + "\\" + std::string(20, 'E') + "\\FILE.ZIP";
  EXPECT_EQ(Str(expanded), expected);
  SetPathParts(name.c_str());
  EXPECT_EQ(Str(RunState.FullPath), expected.substr(0, 79));
  // The cut FullPath ends inside the second directory: that is what is split, and DirPart keeps
  // the first 67 characters of its directory part.
  EXPECT_EQ(Str(RunState.DirPart), expected.substr(0, 67));
  EXPECT_EQ(Str(RunState.NamePart), "EEEEE");
}

TEST(SplitPath, CutsAtTheLastBackslashOrColonAndTheFirstDot) {
  struct Case {
    const char* path;
    const char* dirPart;
    const char* namePart;
    const char* extPart;
  } cases[] = {
      {"C:\\IN\\DATA.ZIP", "C:\\IN\\", "DATA", ".ZIP"},
      {"C:NAME.EXT", "C:", "NAME", ".EXT"},
      {"NAME", "", "NAME", ""},
      {"C:\\DIR.X\\FILE", "C:\\DIR.X\\", "FILE", ""},
      {"C:\\.PROFILE", "C:\\", "", ".PRO"},
      {"C:\\DIR\\", "C:\\DIR\\", "", ""},
  };
  for (const Case& c : cases) {
    Text<67> dirPart;
    Text<8> namePart;
    Text<4> extPart;
    SplitPath(c.path, dirPart, namePart, extPart);
    EXPECT_EQ(Str(dirPart), c.dirPart) << c.path;
    EXPECT_EQ(Str(namePart), c.namePart) << c.path;
    EXPECT_EQ(Str(extPart), c.extPart) << c.path;
  }
}

}  // namespace
