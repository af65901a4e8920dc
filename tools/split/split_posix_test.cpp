// split.exe run as parlowen runs it: three answers on standard input, parts beside the file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"

namespace ts = testsupport;

namespace {

// The temporary directory is the working directory, so relative DOS paths start there. The answers
// go in unchanged, which lets a test cut them short or leave them out.
ts::RunResult RunSplit(const ts::TempDir& dir, const std::string& answers) {
  ts::RunOptions options;
  options.cwd = dir.Path();
  options.input = answers;
  return ts::Run({"split.exe"}, options);
}

// The default of 30 kilobytes is where the 30720 in the tests below comes from.
std::string Answers(const std::string& dosPath, const std::string& kilobytes = "30") {
  return ts::CrLf({"y", dosPath, kilobytes});
}

// Part 2 of REPORT becomes "REPORT.002", the number padded to three digits.
std::string PartName(const std::string& base, int n) {
  char extension[16];
  std::snprintf(extension, sizeof extension, ".%03d", n);
  return base + extension;
}

TEST(Split, CutsFilesIntoWholePartsByteForByte) {
  struct Case {
    size_t size;
    int parts;
  };
  // The sizes sit on the edges of the rounding: a single byte, exactly one part, one byte more,
  // and 100 * 30720, the largest file that can still be cut at this size.
  for (Case c : {Case{1, 1}, Case{30720, 1}, Case{30721, 2}, Case{3072000, 100}}) {
    SCOPED_TRACE(c.size);
    ts::TempDir dir;
    std::string data = ts::RandomBytes(c.size, static_cast<unsigned>(c.size));
    ts::WriteFile(dir / "report.zip", data);
    ts::RunResult result = RunSplit(dir, Answers(ts::DosPath(dir / "report.zip")));
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> expected = {"report.zip"};
    std::string joined;
    for (int n = 0; n < c.parts; ++n) {
      std::string part = ts::ReadFile(dir / PartName("REPORT", n));
      size_t offset = static_cast<size_t>(n) * 30720;
      // substr stops at the end of the data, so the last part is compared with just the rest: 1
      // byte for the size 30721.
      ASSERT_EQ(part, data.substr(offset, 30720)) << "part " << n;
      expected.push_back(PartName("REPORT", n));
    }
    // The small letters of "report.zip" sort after the capitals of its parts, so the name pushed
    // first has to move to the end.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ts::ListDir(dir.Path()), expected);  // no temporary file stays
  }
}

TEST(Split, NamesPartsByThePathRuleForAnyPartSize) {
  ts::TempDir dir;
  ts::MakeDirs(dir / "in");
  // 2500 bytes at 1024 a part make three parts, the last holding the 452 bytes from offset 2048.
  std::string data = ts::RandomBytes(2500, 7);
  ts::WriteFile(dir / "in/longfilename.dat", data);
  // A relative path, in small letters, with a part size of one kilobyte.
  ts::RunResult result = RunSplit(dir, Answers("in\\longfilename.dat", "1"));
  ASSERT_EQ(result.status, 0) << result.err;
  // The base name is cut to eight letters and put in capitals, the parts lie in the file's own
  // directory, and the source keeps its long name.
  EXPECT_EQ(ts::ListDir(dir / "in"),
            (std::vector<std::string>{"LONGFILE.000", "LONGFILE.001", "LONGFILE.002",
                                      "longfilename.dat"}));
  EXPECT_EQ(ts::ReadFile(dir / "in/LONGFILE.002"), data.substr(2048));
  EXPECT_NE(result.out.find("Go on?"), std::string::npos);
  EXPECT_NE(result.out.find("Part size in kilobytes:"), std::string::npos);
}

TEST(Split, EmptyFileHasNoParts) {
  ts::TempDir dir;
  ts::WriteFile(dir / "EMPTY.TXT", "");
  ts::RunResult result = RunSplit(dir, Answers(ts::DosPath(dir / "EMPTY.TXT")));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ts::ListDir(dir.Path()), std::vector<std::string>{"EMPTY.TXT"});
}

TEST(Split, RefusesWithoutLeavingAnyPart) {
  struct Case {
    const char* what;
    size_t size;
    std::string answers;  // "@" stands for the file's DOS path
  };
  // 3072001 is one byte more than 100 parts hold. In the last case the ".." steps back from
  // DATA.ZIP to its neighbour DATA.001, whose 40000 bytes need parts 0 and 1, so it collides with
  // its own part 1; a file of 30720 bytes or fewer would not.
  const Case cases[] = {
      {"101 parts", 3072001, Answers("@")},
      {"missing file", 100, Answers("@MISSING")},
      {"a wildcard", 100, Answers("@\\..\\*.ZIP")},
      {"no to go on", 100, ts::CrLf({"n", "@", "30"})},
      {"no file named", 100, ts::CrLf({"y", "", "30"})},
      {"part size 0", 100, Answers("@", "0")},
      {"part size not a number", 100, Answers("@", "30k")},
      {"answers cut short", 100, ts::CrLf({"y", "@"})},
      {"no answers", 100, ""},
      {"its own part's name", 40000, Answers("@\\..\\DATA.001")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ts::TempDir dir;
    ts::WriteFile(dir / "DATA.ZIP", ts::RandomBytes(c.size, 1));
    // This file lies where part 1 would go, so a split that wrote over it and then cleared up
    // would show in the two checks at the end of the loop.
    ts::WriteFile(dir / "DATA.001", ts::RandomBytes(c.size, 2));
    std::string answers = c.answers;
    size_t at = answers.find('@');
    // Only the first "@" is replaced, so a case can hold one at most.
    if (at != std::string::npos) answers.replace(at, 1, ts::DosPath(dir / "DATA.ZIP"));
    ts::RunResult result = RunSplit(dir, answers);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Split: "), std::string::npos) << result.err;
    EXPECT_EQ(ts::ListDir(dir.Path()), (std::vector<std::string>{"DATA.001", "DATA.ZIP"}));
    // The same size and seed give the same bytes again, so the original content need not be kept.
    EXPECT_EQ(ts::ReadFile(dir / "DATA.001"), ts::RandomBytes(c.size, 2));
  }
}

TEST(Split, FailureWhileWritingRemovesThePartsWritten) {
  ts::TempDir dir;
  ts::WriteFile(dir / "DATA.ZIP", ts::RandomBytes(100000, 3));
  // A read-only file where part 2 goes: parts 0 and 1 are written, part 2 can not be.
  ts::WriteFile(dir / "DATA.002", "keep");
  // A plain POSIX rename looks at the directory's permissions and would replace a file of mode
  // 0444, so the test relies on the tool itself honouring the read-only mark.
  ASSERT_EQ(chmod((dir / "DATA.002").c_str(), 0444), 0);
  ts::RunResult result = RunSplit(dir, Answers(ts::DosPath(dir / "DATA.ZIP")));
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("no part left behind"), std::string::npos) << result.err;
  // 100000 bytes need four parts. Parts 0 and 1 must be gone again, no temporary file may stay,
  // and the clearing up must not touch the DATA.002 that was there before.
  EXPECT_EQ(ts::ListDir(dir.Path()), (std::vector<std::string>{"DATA.002", "DATA.ZIP"}));
  EXPECT_EQ(ts::ReadFile(dir / "DATA.002"), "keep");
}

}  // namespace
