// The checks shared by both send modes: the refusals before anything is written or run, and the
// part-file check and clean-up after Split.
#include "send/send_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "support/test_support.h"

namespace {

using testsupport::CrLf;
using testsupport::DosPath;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::Snapshot;
using testsupport::TempDir;
using testsupport::Upper;
using testsupport::WriteFile;

// A relay configuration for network 0 in the directory, and its NsvDir.
void WriteRelayConfig(const TempDir& dir) {
  // The configuration has five lines, and its directories are given here without a closing
  // backslash. The lines a refusal prints still show NsvDir closed with one, which is why
  // SendRefusal adds it to the value of <NSV>.
  WriteFile(dir / "Recvzip.CFG", CrLf({"1", "TESTNET", DosPath(dir / "net"), DosPath(dir / "nsv"),
                                       DosPath(dir / "mail")}));
  // Only the NSV directory is made; the net and mail directories are just named. The staged checks
  // compare the file's directory with NsvDir and search it for NAME.HDR, so it has to be real for
  // those cases.
  testsupport::MakeDirs(dir / "nsv");
}

// One send that must be refused: the files to lay out, where the program runs, the words typed and
// the reason it gives. The last two fields have defaults, so that most cases leave them out; a
// case that names a single mode covers a check that the other mode does not make.
struct RefusalCase {
  // Also the end of the test's name in GoogleTest, so it must be unique and hold only letters and
  // digits.
  const char* label;
  std::vector<std::pair<std::string, long>> files;  // relative path and size to create
  // Lets a directory's name reach the full path without being typed: with cwd "my dir" and the
  // word "x.zip", it is the expanded path that holds the blank.
  std::string cwd;                                  // relative to the test directory
  std::string node;
  std::string fileWord;
  // <DIR> and <NSV> stand for directories known only when the test runs; the test replaces the
  // first of each, so a reason may hold a mark once.
  std::string reason;  // the console line after "Can not send " + fileWord + ": "
  std::vector<std::string> modes = {"-s", "-p"};
  std::string drives = "";  // PARLOWEN_DRIVES, <HOST> the test directory; empty: the default
};

// GoogleTest finds this by argument-dependent lookup; without it, a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.label;
}

std::string Repeat(char c, int count) {
  return std::string(static_cast<size_t>(count), c);
}

// The test directory is /tmp/plXXXXXX, so its DOS form "C:\TMP\PLXXXXXX\" has 16 characters.
const std::string kDir51 = Repeat('d', 51);  // a directory part of 68 characters
// Makes a directory part of 16 + 40 + 1 = 57 characters, within the limit of 67. With the 25 of
// averyveryverylongname.zip the path comes to 82, so the limit of 79 is the one that refuses it,
// ahead of the check for a DOS name.
const std::string kDir40 = Repeat('e', 40);

// Each case must get past every check that runs before the one it is for, in the order of
// RefuseUnsendableFile and then of the mode's own checks. "Send.HDR", for one, is refused for its
// extension and never reaches the check for an answer file in the way. Moving a check can
// therefore change the expected reason of a case that breaks two rules. The size of big.zip,
// 3072001, is 100 * 30720 + 1, the smallest that is too large.
std::vector<RefusalCase> RefusalCases() {
  return {
      {"Missing", {}, "", "7", "nothere.zip", "file not found."},
      {"MissingDirectory", {}, "", "7", "nodir\\x.zip", "file not found."},
      {"DirectoryNotFile", {{"sub/keep.txt", 5}}, "", "7", "sub", "it is a directory, not a file."},
      {"Wildcard", {{"a.zip", 10}}, "", "7", "*.zip", "the file name holds wildcards."},
      {"QuestionMark", {{"a.zip", 10}}, "", "7", "a.zi?", "the file name holds wildcards."},
      {"Empty", {{"empty.zip", 0}}, "", "7", "empty.zip", "the file is empty."},
      {"MoreThan100Parts",
       {{"big.zip", 3072001}},
       "",
       "7",
       "big.zip",
       "it is larger than 3072000 bytes (100 parts of 30720 bytes)."},
      {"HeaderExtension",
       {{"report.hdr", 10}},
       "",
       "7",
       "report.hdr",
       "a file with the extension .HDR would be taken for a header."},
      {"HeaderElsewhere",
       {{"sub/report.hdr", 10}},
       "",
       "7",
       "sub\\report.hdr",
       "a file with the extension .HDR would be taken for a header."},
      {"AnswerFile",
       {{"Send.HDR", 10}},
       "",
       "7",
       "Send.HDR",
       "a file with the extension .HDR would be taken for a header."},
      {"NoticeFile",
       {{"Message.KVT", 10}},
       "",
       "7",
       "message.kvt",
       "Message.KVT of the current directory is the notice file of a send.",
       {"-s"}},
      {"PartExtension",
       {{"data.007", 10}},
       "",
       "7",
       "data.007",
       "its extension .0?? is that of a part file."},
      {"PartsInTheWay",
       {{"report.zip", 10}, {"REPORT.003", 10}},
       "",
       "7",
       "report.zip",
       "part file <DIR>\\REPORT.003 is in the way; move or delete it first."},
      {"NameTheDestinationRefuses",
       {{"50%off.txt", 10}},
       "",
       "7",
       "50%off.txt",
       "the destination would not join it: the file name is not a plain DOS name."},
      {"DeviceName",
       {{"con.txt", 10}},
       "",
       "7",
       "con.txt",
       "the destination would not join it: the file name names a DOS device."},
      {"HeaderNameInTheWay",
       {{"report.zip", 10}, {"report.hdr", 10}},
       "",
       "7",
       "report.zip",
       "REPORT.HDR of the current directory is in the way of the rejoin header; move or delete "
       "it first."},
      // The operator's own file of the answer file's name, in any letter case.
      {"AnswerFileInTheWay",
       {{"report.zip", 10}, {"send.hdr", 10}},
       "",
       "7",
       "report.zip",
       "SEND.HDR of the current directory is in the way of the answer file; move or delete it "
       "first."},
      // A staged transfer keeps its header in NsvDir and its record beside the file.
      {"HeaderInTheNsvDirectory",
       {{"report.zip", 10}, {"nsv/REPORT.HDR", 10}},
       "",
       "7",
       "report.zip",
       "header <NSV>REPORT.HDR is already in the NSV directory: a transfer of that name is under "
       "way or waits to be joined.",
       {"-p"}},
      {"RecordInTheWay",
       {{"report.zip", 10}, {"report.stg", 10}},
       "",
       "7",
       "report.zip",
       "<DIR>\\REPORT.STG is in the way of the staged transfer's record; move or delete it first.",
       {"-p"}},
      {"RecordExtension",
       {{"report.stg", 10}},
       "",
       "7",
       "report.stg",
       "a file with the extension .STG would be taken for a staged transfer's record.",
       {"-p"}},
      {"FileInTheNsvDirectory",
       {{"nsv/report.zip", 10}},
       "",
       "7",
       "nsv\\report.zip",
       "it lies in the NSV directory, where the network delivers files; stage it from another "
       "directory.",
       {"-p"}},
      // Which directory a file lies in is told by the directory, not by its spelling: the test
      // directory is also drive D:, the current drive.
      {"FileInTheNsvDirectoryByAnotherDrive",
       {{"nsv/report.zip", 10}},
       "",
       "7",
       "D:\\nsv\\report.zip",
       "it lies in the NSV directory, where the network delivers files; stage it from another "
       "directory.",
       {"-p"},
       "C=/;D=<HOST>"},
      {"NoticeFileByAnotherDrive",
       {{"Message.KVT", 10}},
       "",
       "7",
       "<DIR>\\message.kvt",
       "Message.KVT of the current directory is the notice file of a send.",
       {"-s"},
       "C=/;D=<HOST>"},
      {"LongName",
       {{"longfilename.txt", 10}},
       "",
       "7",
       "longfilename.txt",
       "its name is not a DOS name of up to 8 characters and an extension of up to 3."},
      {"TwoExtensions",
       {{"x.tar.gz", 10}},
       "",
       "7",
       "x.tar.gz",
       "its name is not a DOS name of up to 8 characters and an extension of up to 3."},
      {"BlankInDirectory",
       {{"my dir/x.zip", 10}},
       "my dir",
       "7",
       "x.zip",
       "its path holds a blank or a character that DOS or a command line does not allow."},
      {"PlusInDirectory",
       {{"a+b/x.zip", 10}},
       "",
       "7",
       "a+b\\x.zip",
       "its path holds a blank or a character that DOS or a command line does not allow."},
      {"AmpersandInDirectory",
       {{"r&d/x.zip", 10}},
       "r&d",
       "7",
       "x.zip",
       "its path holds a blank or a character that DOS or a command line does not allow."},
      {"DirectoryTooLong",
       {{kDir51 + "/x", 10}},
       kDir51,
       "7",
       "x",
       "its directory is longer than 67 characters."},
      {"PathTooLong",
       {{kDir40 + "/averyveryverylongname.zip", 10}},
       kDir40,
       "7",
       "averyveryverylongname.zip",
       "its full path is longer than 79 characters."},
      {"NodeWithDot",
       {{"report.zip", 10}},
       "",
       "1.2",
       "report.zip",
       "node \"1.2\" is not 1 to 6 letters and digits."},
      {"NodeWithRedirection",
       {{"report.zip", 10}},
       "",
       "7>NUL",
       "report.zip",
       "node \"7>NUL\" is not 1 to 6 letters and digits."},
      {"NodeWithPlus",
       {{"report.zip", 10}},
       "",
       "+7",
       "report.zip",
       "node \"+7\" is not 1 to 6 letters and digits."},
  };
}

// The fixture holds nothing: the directories are made in the test body, because each mode needs
// fresh ones.
class SendRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Nothing is written or run: exit status 1, one clear line after the configuration line, no
// command handed to the interpreter, and every file as it was.
TEST_P(SendRefusal, StopsBeforeAnythingIsWrittenOrRun) {
  const RefusalCase& c = GetParam();
  for (const std::string& mode : c.modes) {
    SCOPED_TRACE(mode);
    TempDir dir;
    // The command log lies outside the test directory, so that it can not show up as a difference
    // between the two snapshots.
    TempDir logDir;
    WriteRelayConfig(dir);
    for (const auto& [path, size] : c.files) {
      std::filesystem::create_directories(std::filesystem::path(dir / path).parent_path());
      // A file over 100000 bytes is created empty and then stretched to its size. Its content does
      // not matter, since the size check goes by the directory entry and refuses the file before
      // it is read.
      WriteFile(dir / path, testsupport::RandomBytes(size > 100000 ? 0 : size, 1));
      if (size > 100000) std::filesystem::resize_file(dir / path, static_cast<uintmax_t>(size));
    }
    // Taken after the configuration, the NSV directory and the case's files are in place, so that
    // any difference later comes from the run.
    const auto before = Snapshot(dir.Path());

    testsupport::RunOptions options;
    options.cwd = c.cwd.empty() ? dir.Path() : dir / c.cwd;
    options.env = testsupport::BaseEnvironment();
    // Names the configuration by its full path, so that a case that runs in a subdirectory reads
    // it too.
    testsupport::SetVar(options.env, "RECVZIP", DosPath(dir / "Recvzip.CFG"));
    std::string fileWord = c.fileWord;
    // The mark is replaced only at the start of the word, where it makes a full path. In
    // NoticeFileByAnotherDrive this names the file by drive C: while the current drive is D:, so
    // only a comparison of the directories themselves can tell that they are one.
    if (fileWord.starts_with("<DIR>")) fileWord.replace(0, 5, Upper(DosPath(dir.Path())));
    if (!c.drives.empty()) {
      std::string drives = c.drives;
      // A drives text must hold <HOST>: without it find returns npos and replace throws.
      drives.replace(drives.find("<HOST>"), 6, dir.Path());
      testsupport::SetVar(options.env, "PARLOWEN_DRIVES", drives);
    }
    const std::string log = logDir / "commands.log";
    testsupport::RecordCommands(options.env, log);
    const auto result = testsupport::Run({"parlowen", mode, c.node, fileWord}, options);

    // The test directory is expected in capitals, as the program expands paths, but the NSV
    // directory just as the configuration spells it.
    std::string reason = c.reason;
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"<DIR>", Upper(DosPath(dir.Path()))},
          {"<NSV>", DosPath(dir / "nsv") + "\\"}}) {
      const size_t at = reason.find(mark);
      if (at != std::string::npos) reason.replace(at, mark.size(), value);
    }
    EXPECT_EQ(result.status, 1);
    const std::string expected = "Reading Recvzip Config...Net Num:-> 0...Done.\r\nCan not send " +
                                 fileWord + ": " + reason + "\r\n";
    // Only the end of the output is compared, but it includes the configuration line, so nothing
    // may be printed between the lookup and the refusal.
    EXPECT_TRUE(result.err.ends_with(expected)) << result.err;
    EXPECT_TRUE(testsupport::RecordedCommands(log).empty());
    // Catches a file left behind, such as an answer file or a record, as well as one that was
    // changed or deleted.
    EXPECT_EQ(Snapshot(dir.Path()), before);
  }
}

// The label replaces GoogleTest's running number, so a failure names its case and one case can be
// picked by a filter.
INSTANTIATE_TEST_SUITE_P(Cases, SendRefusal, ::testing::ValuesIn(RefusalCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// A file of 4 GiB and 1000 bytes, whose size in 32 bits would be 1000: refused before anything
// is written or run. (Sparse, and compared by names and sizes, not read.)
TEST(SendRefusalBySize, TheWholeSizeCountsBeyond32Bits) {
  for (const std::string mode : {"-s", "-p"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    TempDir logDir;
    WriteRelayConfig(dir);
    { std::ofstream(dir / "huge.zip").put('x'); }
    // 4294968296 is 4294967296 + 1000. Cut to 32 bits it would be 1000, well within the limit, and
    // the file would be accepted. The file is created with one byte first because resize_file
    // needs a file that exists.
    std::filesystem::resize_file(dir / "huge.zip", 4294968296ULL);
    // Directories are listed too, with size 0, so that a directory the run created would also be
    // noticed.
    auto listing = [&dir] {
      std::map<std::string, uintmax_t> sizes;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
        sizes[entry.path().string()] = entry.is_regular_file() ? entry.file_size() : 0;
      }
      return sizes;
    };
    const auto before = listing();
    testsupport::RunOptions options;
    options.cwd = dir.Path();
    testsupport::SetVar(options.env, "RECVZIP", DosPath(dir / "Recvzip.CFG"));
    const std::string log = logDir / "commands.log";
    testsupport::RecordCommands(options.env, log);
    const auto result = testsupport::Run({"parlowen", mode, "7", "huge.zip"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.ends_with(
        "Done.\r\nCan not send huge.zip: it is larger than 3072000 bytes (100 parts of 30720 "
        "bytes).\r\n"))
        << result.err;
    EXPECT_TRUE(testsupport::RecordedCommands(log).empty());
    EXPECT_EQ(listing(), before);
  }
}

// The operator's mistakes that the send's own lines name: the words swapped, and a host path
// where a DOS path is expected (the current drive C: is the node's directory, so the host path
// names no file as a DOS path). Each line says what to type instead; nothing is written or run.
TEST(SendRefusalOfAMistake, TheLineSaysWhatToTypeInstead) {
  struct Case {
    const char* what;
    std::vector<std::string> words;  // after the mode; <HOST> the test directory
    std::string drives;              // PARLOWEN_DRIVES
    std::string line;                // the last console line
  };
  // In the first case the node word is SMALL.ZIP, which is no node, while the file word 7 is one,
  // so the swap is reported before the plain complaint about the node. In the third, C: and D: are
  // both taken and the search for a free letter starts at D:, which gives E:. In the last, the
  // host path names no file either, so RefuseHostPath returns and the later search says "file not
  // found."
  const Case cases[] = {
      {"swapped",
       {"SMALL.ZIP", "7"},
       "C=<HOST>/bbs",
       "Can not send SMALL.ZIP: the words look swapped; the node comes first: parlowen <MODE> 7 "
       "SMALL.ZIP"},
      {"host path under a mapped drive",
       {"7", "<HOST>/x/SMALL.ZIP"},
       "C=<HOST>/bbs;D=<HOST>/x",
       "Can not send <HOST>/x/SMALL.ZIP: a host path was given where a DOS path is expected; its "
       "DOS path is D:\\SMALL.ZIP."},
      {"host path under no drive",
       {"7", "<HOST>/x/SMALL.ZIP"},
       "C=<HOST>/bbs;D=<HOST>/bbs/NSV",
       "Can not send <HOST>/x/SMALL.ZIP: a host path was given where a DOS path is expected, and "
       "no drive holds <HOST>/x: map one onto it (for example E=<HOST>/x in PARLOWEN_DRIVES) and "
       "give its DOS path, E:\\SMALL.ZIP."},
      // The word is read with backslashes, as the send takes it.
      {"host path of no file",
       {"7", "<HOST>/x/NONE.ZIP"},
       "C=<HOST>/bbs",
       "Can not send <HOST>/x/NONE.ZIP: file not found."},
  };
  for (const std::string mode : {"-s", "-p"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(mode + " " + c.what);
      TempDir dir;
      TempDir logDir;
      // Replaces every occurrence, since a line may name the test directory more than once. Each
      // search starts again from the beginning, so a value must not contain its own mark or the
      // loop would not end.
      auto fill = [&](std::string text) {
        for (const std::string mark : {"<HOST>", "<MODE>"}) {
          const std::string value = mark == "<HOST>" ? dir.Path() : mode;
          for (size_t at; (at = text.find(mark)) != std::string::npos;) {
            text.replace(at, mark.size(), value);
          }
        }
        return text;
      };
      testsupport::MakeDirs(dir / "bbs/NSV");
      testsupport::MakeDirs(dir / "x");
      // RECVZIP is not set here: the configuration is found in the current directory, which is the
      // root of drive C:.
      WriteFile(dir / "bbs/Recvzip.CFG",
                CrLf({"1", "TESTNET", "C:\\NET\\", "C:\\NSV\\", "C:\\MAIL\\"}));
      WriteFile(dir / "bbs/SMALL.ZIP", testsupport::RandomBytes(1000, 2));
      // The file of the same name in bbs has other bytes and another directory; the host path must
      // be told to lie in x, not be taken for that one.
      WriteFile(dir / "x/SMALL.ZIP", testsupport::RandomBytes(1000, 3));
      const auto before = Snapshot(dir.Path());
      testsupport::RunOptions options;
      options.cwd = dir / "bbs";
      testsupport::SetVar(options.env, "PARLOWEN_DRIVES", fill(c.drives));
      const std::string log = logDir / "commands.log";
      testsupport::RecordCommands(options.env, log);
      std::vector<std::string> argv = {"parlowen", mode};
      for (const std::string& word : c.words) argv.push_back(fill(word));
      const auto result = testsupport::Run(argv, options);

      std::string line = fill(c.line);
      // RefuseHostPath prints the word as typed, but this case gets its line from a later check,
      // which prints RunState.FileName, where slashes have become backslashes.
      if (std::string(c.what) == "host path of no file") {
        for (char& ch : line) ch = ch == '/' ? '\\' : ch;
      }
      EXPECT_EQ(result.status, 1);
      EXPECT_TRUE(result.err.ends_with("Done.\r\n" + line + "\r\n")) << result.err;
      EXPECT_TRUE(testsupport::RecordedCommands(log).empty());
      EXPECT_EQ(Snapshot(dir.Path()), before);
    }
  }
}

// The part-file check and clean-up work on the RunState fields that the send has set.
class PartFiles : public ::testing::Test {
 protected:
  // RunState is global and outlives a test, so the fields are set again before each one;
  // PartCountFollowsTheSize, for one, leaves FileSize at 0. The size is 70000 bytes: two whole
  // parts of 30720 and a last one of 8560. DirPart needs its closing backslash, because names are
  // joined straight onto it.
  void SetUp() override {
    RunState.DirPart = (DosPath(dir_.Path()) + "\\").c_str();
    RunState.NamePart = "DATA";
    RunState.FileSize = 2 * 30720 + 8560;
  }
  // Writing a part again replaces it, which is how the tests change a size. The bytes are filler:
  // PartFilesComplete compares sizes and does not read the parts.
  void MakePart(const std::string& ext, size_t size) {
    WriteFile(dir_ / ("DATA." + ext), std::string(size, 'p'));
  }
  void MakeAllParts() {
    MakePart("000", 30720);
    MakePart("001", 30720);
    MakePart("002", 8560);
  }
  TempDir dir_;
};

TEST_F(PartFiles, CompleteOnlyWithEveryPartAtItsSize) {
  MakeAllParts();
  EXPECT_TRUE(PartFilesComplete());

  MakePart("002", 8559);
  EXPECT_FALSE(PartFilesComplete()) << "a short last part";
  // The last part is put right before the middle one is spoiled, so that each failure has one
  // cause only.
  MakePart("002", 8560);
  MakePart("001", 30721);
  EXPECT_FALSE(PartFilesComplete()) << "a long middle part";
  std::filesystem::remove(dir_ / "DATA.001");
  EXPECT_FALSE(PartFilesComplete()) << "a missing middle part";
}

TEST_F(PartFiles, PartCountFollowsTheSize) {
  RunState.FileSize = 30720;
  MakePart("000", 30720);
  EXPECT_TRUE(PartFilesComplete()) << "30720 bytes are one whole part";
  // One byte more than a whole part: DATA.000 still has its right size, so the answer turns on
  // DATA.001 alone, which must hold exactly 1 byte.
  RunState.FileSize = 30721;
  EXPECT_FALSE(PartFilesComplete()) << "30721 bytes need a second part";
  MakePart("001", 1);
  EXPECT_TRUE(PartFilesComplete());
  // Both part files are still there. The check of the part count has to answer false here, because
  // the loop over the parts would find nothing wrong with a count of 0.
  RunState.FileSize = 0;
  EXPECT_FALSE(PartFilesComplete()) << "no part is never a complete split";
}

TEST_F(PartFiles, RemoveTakesOnlyThePartsOfTheFile) {
  MakeAllParts();
  // Far beyond the three parts that FileSize calls for: RemovePartFiles does not go by the size
  // but tries all 100 names, .000 to .099, so that parts left by a larger file go too.
  MakePart("099", 5);
  WriteFile(dir_ / "DATA.ZIP", "the file itself");
  WriteFile(dir_ / "OTHER.000", "another file's part");
  RemovePartFiles();
  EXPECT_EQ(testsupport::ListDir(dir_.Path()), (std::vector<std::string>{"DATA.ZIP", "OTHER.000"}));
}

}  // namespace
