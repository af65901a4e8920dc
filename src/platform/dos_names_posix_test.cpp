// Drive map, current directory and the resolution of DOS names to host paths.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "support/dos_test_fixture.h"

using dostest::DosTest;
using dostest::RunInChild;
using testsupport::MakeDirs;
using testsupport::WriteFile;

namespace {

using testsupport::Upper;

TEST_F(DosTest, CurrentDriveAndDirectoryComeFromTheHostDirectory) {
  EXPECT_EQ(DosCurrentDrive(), 'C');
  char buf[256];
  ASSERT_TRUE(DosCurrentDir('C', buf, sizeof buf));
  // "/tmp/plAbC123" is "TMP\PLABC123".
  std::string expected = Upper(dir_.Path().substr(1));
  expected[3] = '\\';
  EXPECT_EQ(std::string(buf), expected);
  EXPECT_TRUE(DosCurrentDir('c', buf, sizeof buf));
  EXPECT_FALSE(DosCurrentDir('D', buf, sizeof buf));
}

TEST_F(DosTest, ResolvesEachComponentWithoutRegardToCase) {
  MakeDirs(Path("Sub/Deep"));
  for (const char* name : {"Foo", "FOO", "foo"}) WriteFile(Path("Sub/Deep/") + name, name);
  WriteFile(Path("Sub/Deep/mixed.Txt"), "");
  const std::string deep = Path("Sub/Deep/");
  // An exact-case entry wins; otherwise the first case-insensitive match in byte order.
  EXPECT_EQ(Host("SUB\\DEEP\\foo"), deep + "foo");
  EXPECT_EQ(Host("sub\\deep\\Foo"), deep + "Foo");
  EXPECT_EQ(Host("SUB\\DEEP\\fOO"), deep + "FOO");
  EXPECT_EQ(Host("sub/deep/MIXED.TXT"), deep + "mixed.Txt");
  // A name that does not exist keeps the spelling given.
  EXPECT_EQ(Host("SUB\\DEEP\\Send.HDR"), deep + "Send.HDR");
  EXPECT_EQ(Host(Dos("SUB\\DEEP\\REPORT.000")), deep + "REPORT.000");
}

TEST_F(DosTest, RelativeAbsoluteAndDotComponents) {
  MakeDirs(Path("sub"));
  EXPECT_EQ(Host("x.txt"), Path("x.txt"));
  EXPECT_EQ(Host(""), dir_.Path());
  EXPECT_EQ(Host("C:x.txt"), Path("x.txt"));
  EXPECT_EQ(Host(".\\SUB\\.\\y"), Path("sub/y"));
  EXPECT_EQ(Host("SUB\\..\\y"), Path("y"));
  EXPECT_EQ(Host("NOSUCH\\..\\y"), Path("y"));  // ".." is applied to the text of the path
  EXPECT_EQ(Host("..\\" + dir_.Path().substr(5) + "\\SUB"), Path("sub"));
  EXPECT_EQ(Host("\\ETC\\PASSWD"), "/etc/passwd");
  EXPECT_EQ(Host("C:\\..\\..\\ETC\\.\\PASSWD"), "/etc/passwd");  // never above the root
  EXPECT_EQ(Host("..\\..\\..\\..\\ETC"), "/etc");
  EXPECT_EQ(Host("C:\\"), "/");
  EXPECT_EQ(Host("SUB.\\README."), Path("sub/README"));  // a trailing dot: no extension
}

TEST_F(DosTest, ErrorsOfNames) {
  MakeDirs(Path("sub"));
  WriteFile(Path("file"), "");
  struct Case {
    std::string dosPath;
    std::string expected;
  } cases[] = {
      {"NOSUCH\\X", "error 3"},  // missing directory
      {"FILE\\X", "error 3"},    // a file is no directory
      {"A+B", "error 2"},        // forbidden characters in the name
      {"SUB\\A B", "error 2"},  {"SUB\\A;B.TXT", "error 2"},
      {"SUB\\*.*", "error 2"},  // wildcards are for the search only
      {"A?B\\X", "error 3"},    // ...and in a directory part
      {"A[1]\\X", "error 3"},   {std::string("SUB\\A\x01"), "error 2"},
      {"D:\\X", "error 15"},  // no drive D: by default
      {"1:X", "error 15"},
  };
  for (const auto& c : cases) EXPECT_EQ(Host(c.dosPath), c.expected) << c.dosPath;
}

TEST_F(DosTest, NulIsTheNullDeviceInAnyDirectory) {
  for (const char* name : {"NUL", "nul", "C:\\NUL", "NOSUCH\\NUL", "Nul.Txt"}) {
    EXPECT_EQ(Host(name), "/dev/null") << name;
  }
  EXPECT_EQ(Host("NULL"), Path("NULL"));
}

TEST_F(DosTest, DrivesFromTheMap) {
  MakeDirs(Path("bbs/Net/in"));
  ASSERT_EQ(chdir(Path("bbs/Net").c_str()), 0);
  setenv("PARLOWEN_DRIVES", ("c=/;D=" + Path("bbs") + "/").c_str(), 1);
  dostest::StartUp();
  EXPECT_EQ(DosCurrentDrive(), 'D');  // the longest host directory holding the current one
  char buf[256];
  ASSERT_TRUE(DosCurrentDir('D', buf, sizeof buf));
  EXPECT_STREQ(buf, "NET");
  ASSERT_TRUE(DosCurrentDir('C', buf, sizeof buf));
  EXPECT_STREQ(buf, "");
  EXPECT_FALSE(DosCurrentDir('E', buf, sizeof buf));
  EXPECT_EQ(Host("IN\\X"), Path("bbs/Net/in/X"));
  EXPECT_EQ(Host("..\\..\\..\\NET"), Path("bbs/Net"));  // D:\ is the top
  EXPECT_EQ(Host("D:\\net\\in"), Path("bbs/Net/in"));
  EXPECT_EQ(Host("C:ETC"), "/etc");  // C: stands at its root
  EXPECT_EQ(Host("E:\\X"), "error 15");

  ASSERT_EQ(DosPathFromHost(Path("bbs/Net/in/a.txt").c_str(), buf, sizeof buf), kDosOk);
  EXPECT_STREQ(buf, "D:\\Net\\in\\a.txt");
  ASSERT_EQ(DosPathFromHost(Path("bbs").c_str(), buf, sizeof buf), kDosOk);
  EXPECT_STREQ(buf, "D:\\");
  ASSERT_EQ(DosPathFromHost("/etc/passwd", buf, sizeof buf), kDosOk);
  EXPECT_STREQ(buf, "C:\\etc\\passwd");

  setenv("PARLOWEN_DRIVES", ("D=" + Path("bbs")).c_str(), 1);
  dostest::StartUp();
  EXPECT_EQ(DosPathFromHost("/etc/passwd", buf, sizeof buf), kDosPathNotFound);
  EXPECT_EQ(Host("C:\\X"), "error 15");
}

TEST_F(DosTest, StartUpStopsOnABadMapOrACurrentDirectoryOutsideIt) {
  struct Case {
    std::string map;
    std::string cwd;
  } cases[] = {
      {"D=" + Path("bbs"), dir_.Path()},  // the current directory lies on no drive
      {"C:/", "/"},                       // malformed entries
      {"C=relative", "/"},
      {"C=/;C=/tmp", "/"},
      {";", "/"},
  };
  MakeDirs(Path("bbs"));
  for (const auto& c : cases) {
    auto result = RunInChild(dir_.Path(), [&] {
      setenv("PARLOWEN_DRIVES", c.map.c_str(), 1);
      if (chdir(c.cwd.c_str()) != 0) _exit(99);
      dostest::StartUp();
      _exit(0);
    });
    EXPECT_EQ(result.status, 1) << c.map;
    EXPECT_NE(result.err.find("PARLOWEN_DRIVES"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  }
}

}  // namespace
