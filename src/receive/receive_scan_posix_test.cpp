// The receive mode end to end: parlowen -r on a real NsvDir, with every command tail recorded.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/check_lines.h"
#include "support/network.h"
#include "support/test_support.h"

namespace {

using testsupport::CheckLineList;
using testsupport::CrLf;
using testsupport::DosPath;
using testsupport::Exists;
using testsupport::ListDir;
using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;
using Files = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

constexpr size_t kPart = 30720;
// The copy's part pattern, in two pieces so that no trigraph forms.
const std::string kParts =
    ".0?"
    "?";

// A receiving system: a current directory with Recvzip.CFG whose network 0 names NsvDir "in".
class Site {
 public:
  Site() {
    testsupport::MakeDirs(nsv_);
    WriteFile(dir_ / "Recvzip.CFG",
              CrLf({"1", "TESTNET", DosPath(dir_ / "net"), DosPath(nsv_), DosPath(dir_ / "mail")}));
    testsupport::UnsetVar(env_, "RECVZIP");
    testsupport::UnsetVar(env_, "WWIV_NET");
    testsupport::RecordCommands(env_, log_);
  }

  const std::string& Dir() const { return dir_.Path(); }
  const std::string& Nsv() const { return nsv_; }
  std::string NsvDos() const { return DosPath(nsv_) + "\\"; }
  testsupport::Environment& Env() { return env_; }

  void Put(const std::string& name, const std::string& bytes) const {
    WriteFile(nsv_ + "/" + name, bytes);
  }
  void PutHeader(const std::string& header, const std::string& nameLine,
                 const std::string& sizeLine) const {
    Put(header, CrLf({nameLine, sizeLine}));
  }
  // The parts of bytes as base.000, base.001, ..., written in the order given (all by default).
  void PutParts(const std::string& base, const std::string& bytes,
                std::vector<size_t> order = {}) const {
    size_t count = (bytes.size() + kPart - 1) / kPart;
    if (order.empty()) {
      for (size_t n = 0; n < count; ++n) order.push_back(n);
    }
    for (size_t n : order) Put(PartName(base, n), bytes.substr(n * kPart, kPart));
  }
  static std::string PartName(const std::string& base, size_t n) {
    return base + (n < 10 ? ".00" : ".0") + std::to_string(n);
  }
  // A whole transfer as it arrives: header base.HDR naming base + ext, and every part.
  void PutSet(const std::string& base, const std::string& ext, const std::string& bytes) const {
    PutHeader(base + ".HDR", base + ext, std::to_string(bytes.size()));
    PutParts(base, bytes);
  }
  // A staged header that this node set up: its record lies beside the file, in the current
  // directory.
  void PutStaged(const std::string& header, const std::string& nameLine, const std::string& node,
                 int nextPart, int month, int day) const {
    Put(header, CrLf({"30k Part Transfer", nameLine, "70000", std::to_string(nextPart), node,
                      std::to_string(month), std::to_string(day)}));
    WriteFile(dir_ / (header.substr(0, header.find('.')) + ".STG"),
              CrLf({"30k Part Transfer Record", nameLine, "70000", node, NsvDos()}));
  }

  Files Snapshot() const {
    Files files;
    for (const auto& name : ListDir(nsv_)) files[name] = ReadFile(nsv_ + "/" + name);
    return files;
  }

  RunResult Receive(const Lines& prefix = {}, const std::string& cwd = "") {
    std::filesystem::remove(log_);
    testsupport::RunOptions options;
    options.cwd = cwd.empty() ? dir_.Path() : cwd;
    options.env = env_;
    options.prefix = prefix;
    return testsupport::Run({"parlowen", "-r"}, options);
  }
  Lines Commands() const { return testsupport::RecordedCommands(log_); }

  // The three commands that join base + ext in NsvDir and delete its parts and its header.
  Lines JoinCommands(const std::string& base, const std::string& ext) const {
    std::string in = NsvDos();
    return {"/c copy " + in + base + kParts + "/b " + in + base + ext + ">NUL",
            "/c del " + in + base + kParts + ">NUL", "/c del " + in + base + ".HDR>NUL"};
  }
  // The scan's console lines up to "Checking For Recieved File(s)...", then the rest given.
  std::string Console(const std::string& rest) const {
    return "Reading Recvzip Config...Net Num:-> 0...Done.\r\n"
           "Non-Source Verified Files Dir.:-> " +
           NsvDos() + "\r\nChecking For Recieved File(s)..." + rest;
  }

 private:
  TempDir dir_;
  std::string nsv_ = dir_ / "in";
  std::string log_ = dir_ / "commands.log";
  testsupport::Environment env_ = testsupport::BaseEnvironment();
};

// The console from the scan's first line on (all of it when that line is missing).
std::string ScanConsole(const RunResult& result) {
  size_t start = result.err.find("Reading Recvzip Config...");
  return start == std::string::npos ? result.err : result.err.substr(start);
}

TEST(ReceiveScan, ReportsNotFoundForNoHeader) {
  Site site;
  site.Put("BIG.000", "a part without its header");
  Files before = site.Snapshot();
  RunResult result = site.Receive();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ScanConsole(result), site.Console("NOT FOUND.\r\n"));
  EXPECT_TRUE(site.Commands().empty());
  EXPECT_EQ(site.Snapshot(), before);
}

// An NsvDir that is missing, or is a file, is a configuration fault, not an empty directory.
TEST(ReceiveScan, StopsWhenNsvDirIsNoDirectory) {
  for (bool isFile : {false, true}) {
    SCOPED_TRACE(isFile ? "a file" : "missing");
    Site site;
    std::filesystem::remove_all(site.Nsv());
    if (isFile) WriteFile(site.Nsv(), "not a directory");
    RunResult result = site.Receive();
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(ScanConsole(result).ends_with(
        "Non-Source Verified Files Dir.:-> " + site.NsvDos() + "\r\nThe NSV directory " +
        site.NsvDos() + " does not exist: check line 4 of block 0 of Recvzip.CFG.\r\n"))
        << result.err;
    EXPECT_TRUE(site.Commands().empty());
    if (isFile) {
      EXPECT_EQ(ReadFile(site.Nsv()), "not a directory");
    }
  }
}

TEST(ReceiveScan, JoinsACompleteSetByteForByteWithTheThreeCommands) {
  Site site;
  std::string bytes = RandomBytes(70000, 1);
  site.PutHeader("BIG.HDR", "BIG.ZIP", "70000");
  site.PutParts("BIG", bytes, {2, 0, 1});  // created out of order
  RunResult result = site.Receive();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ScanConsole(result), site.Console("FOUND.\r\nFile Name is BIG.ZIP\r\n"));
  EXPECT_EQ(site.Commands(), site.JoinCommands("BIG", ".ZIP"));
  EXPECT_EQ(site.Snapshot(), (Files{{"BIG.ZIP", bytes}}));
}

TEST(ReceiveScan, WaitsUntilEveryPartIsThereAndJoinsOnALaterRun) {
  Site site;
  std::string bytes = RandomBytes(2 * kPart + 8560, 2);
  site.PutHeader("BIG.HDR", "BIG.ZIP", "70000");
  struct Step {
    std::vector<size_t> arriving;
    const char* waiting;  // nullptr: joined
  };
  const Step steps[] = {{{}, "0 of 3"}, {{0, 2}, "2 of 3"}, {{1}, nullptr}};
  for (const Step& step : steps) {
    if (!step.arriving.empty()) site.PutParts("BIG", bytes, step.arriving);
    Files before = site.Snapshot();
    RunResult result = site.Receive();
    EXPECT_EQ(result.status, 0) << result.err;
    if (step.waiting != nullptr) {
      EXPECT_EQ(ScanConsole(result),
                site.Console("FOUND.\r\nFile Name is BIG.ZIP\r\nWaiting for parts of BIG.ZIP: " +
                             std::string(step.waiting) + " here.\r\n"));
      EXPECT_TRUE(site.Commands().empty());
      EXPECT_EQ(site.Snapshot(), before);
    } else {
      EXPECT_EQ(ScanConsole(result), site.Console("FOUND.\r\nFile Name is BIG.ZIP\r\n"));
      EXPECT_EQ(site.Commands(), site.JoinCommands("BIG", ".ZIP"));
      EXPECT_EQ(site.Snapshot(), (Files{{"BIG.ZIP", bytes}}));
    }
  }
}

// A header A.HDR that must be left alone, then a good set ZZ.ZIP: the scan reports A with the
// line given, touches none of its files, and goes on to join ZZ.
void ExpectLeftAloneThenNextJoined(Site& site, const std::string& nameLine,
                                   const std::string& line) {
  Files before = site.Snapshot();
  std::string good = RandomBytes(100, 3);
  site.PutSet("ZZ", ".ZIP", good);
  RunResult result = site.Receive();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ScanConsole(result), site.Console("FOUND.\r\nFile Name is " + nameLine + "\r\n" + line +
                                              "\r\nFile Name is ZZ.ZIP\r\n"));
  EXPECT_EQ(site.Commands(), site.JoinCommands("ZZ", ".ZIP"));
  before["ZZ.ZIP"] = good;
  EXPECT_EQ(site.Snapshot(), before);
}

TEST(ReceiveScan, LeavesASetThatDoesNotAddUpUntouched) {
  struct Case {
    const char* sizeLine;
    std::vector<std::pair<std::string, size_t>> parts;
    std::string line;
  };
  const Case cases[] = {
      {"70000",
       {{"A.000", kPart}, {"A.001", 100}, {"A.002", 8560}},
       "Part A.001 has 100 bytes, not 30720: A.ZIP is not joined."},
      {"70000",
       {{"A.000", kPart}, {"A.001", kPart}, {"A.002", 9000}},
       "Part A.002 has 9000 bytes, not 8560: A.ZIP is not joined."},
      {"70000",
       {{"A.000", kPart}, {"A.001", kPart}, {"A.002", 8560}, {"A.003", 10}},
       "Found 4 files A" + kParts + " for 3 parts: A.ZIP is not joined."},
      {"-5", {}, "A.ZIP cannot be joined: a size of -5 bytes is not 1 to 100 parts."},
      {"3072001",
       {{"A.000", kPart}},
       "A.ZIP cannot be joined: a size of 3072001 bytes is not 1 to 100 parts."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Site site;
    site.PutHeader("A.HDR", "A.ZIP", c.sizeLine);
    for (const auto& [name, size] : c.parts) site.Put(name, std::string(size, 'p'));
    ExpectLeftAloneThenNextJoined(site, "A.ZIP", c.line);
  }
}

TEST(ReceiveScan, LeavesAHeaderWithANameThatIsNotPlainUntouched) {
  struct Case {
    std::string nameLine;
    const char* fault;
  };
  const Case cases[] = {
      {"X.HDR", "has the extension .HDR"},
      {"A B.ZIP", "is not a plain DOS name"},
      {"C:\\FOO\\", "is empty"},
      {"..\\A B.ZIP", "is not a plain DOS name"},
      {"BAD|NAME", "is not a plain DOS name"},
      {";RM", "is not a plain DOS name"},
      {"A.ZIP>NUL&DEL", "is not a plain DOS name"},
      {"", "is empty"},
      {"NUL", "names a DOS device"},
      {"A.001", "has the extension of a part file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameLine);
    Site site;
    site.PutHeader("A.HDR", c.nameLine, "100");
    site.Put("A.000", std::string(100, 'a'));
    site.Put("X.000", std::string(100, 'x'));
    site.Put("EVIL.000", std::string(100, 'e'));
    ExpectLeftAloneThenNextJoined(
        site, c.nameLine, "Header A.HDR left alone: the file name " + std::string(c.fault) + ".");
  }
}

// A drive or directory in the name line is dropped: its base name and extension name the file,
// joined in NsvDir, and the line is shown as it stands.
TEST(ReceiveScan, JoinsANameLineWithADriveOrDirectoryInNsvDir) {
  for (const char* nameLine : {"C:\\FOO\\a.zip", "..\\A.ZIP", "C:A.ZIP", "DIR/a.zip"}) {
    SCOPED_TRACE(nameLine);
    Site site;
    const std::string bytes = RandomBytes(40000, 8);
    site.PutHeader("A.HDR", nameLine, "40000");
    site.PutParts("A", bytes);
    RunResult result = site.Receive();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ScanConsole(result),
              site.Console("FOUND.\r\nFile Name is " + std::string(nameLine) + "\r\n"));
    EXPECT_EQ(site.Commands(), site.JoinCommands("A", ".ZIP"));
    EXPECT_EQ(site.Snapshot(), (Files{{"A.ZIP", bytes}}));
  }
}

// Control bytes of a name line are shown as '?': the terminal is never driven by a header.
TEST(ReceiveScan, ShowsControlBytesOfANameLineAsQuestionMarks) {
  Site site;
  site.PutHeader("A.HDR",
                 "A\x1b]0;x\x07\x1b[2J\x9b"
                 "2J.ZIP",
                 "100");
  ExpectLeftAloneThenNextJoined(site, "A?]0;x??[2J?2J.ZIP",
                                "Header A.HDR left alone: the file name is not a plain DOS name.");
}

// Every sender names the header after its file. A header named otherwise is left alone with its
// files, even while the file it names has a header and parts of its own.
TEST(ReceiveScan, AHeaderNotNamedAfterItsFileIsLeftAlone) {
  Site site;
  std::string bytes = RandomBytes(100000, 4);
  site.PutHeader("EVIL.HDR", "REPORT.ZIP", "92160");
  site.PutHeader("REPORT.HDR", "REPORT.ZIP", "100000");
  site.PutParts("REPORT", bytes, {0, 1, 2});
  Files before = site.Snapshot();
  const std::string leftAlone =
      "File Name is REPORT.ZIP\r\nHeader EVIL.HDR left alone: the header is not named after its "
      "file.\r\n";
  RunResult first = site.Receive();
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(ScanConsole(first),
            site.Console("FOUND.\r\n" + leftAlone +
                         "File Name is REPORT.ZIP\r\nWaiting for parts of REPORT.ZIP: 3 of 4 "
                         "here.\r\n"));
  EXPECT_TRUE(site.Commands().empty());
  EXPECT_EQ(site.Snapshot(), before);

  // The last part arrives: the real header joins its file; the other stays as it was.
  site.PutParts("REPORT", bytes, {3});
  RunResult second = site.Receive();
  EXPECT_EQ(ScanConsole(second),
            site.Console("FOUND.\r\n" + leftAlone + "File Name is REPORT.ZIP\r\n"));
  EXPECT_EQ(site.Commands(), site.JoinCommands("REPORT", ".ZIP"));
  EXPECT_EQ(site.Snapshot(), (Files{{"EVIL.HDR", before.at("EVIL.HDR")}, {"REPORT.ZIP", bytes}}));
}

// The base names are compared as DOS compares names: without regard to letter case.
TEST(ReceiveScan, AHeaderNamedAfterItsFileInOtherLettersIsJoined) {
  Site site;
  std::string bytes = RandomBytes(kPart + 5, 12);
  site.PutHeader("y.hdr", "Y.ext", std::to_string(bytes.size()));
  site.PutParts("y", bytes);
  RunResult result = site.Receive();
  EXPECT_EQ(ScanConsole(result), site.Console("FOUND.\r\nFile Name is Y.ext\r\n"));
  EXPECT_EQ(site.Commands(), site.JoinCommands("Y", ".EXT"));
  EXPECT_EQ(site.Snapshot(), (Files{{"Y.EXT", bytes}}));
}

// A size line that is not a 32-bit decimal or $hex number leaves that header alone; the scan
// goes on with the next header.
TEST(ReceiveScan, AHeaderWhoseSizeIsNoNumberIsLeftAlone) {
  for (const char* sizeLine : {"xyz", "4294967300", "0x4", "12a"}) {
    SCOPED_TRACE(sizeLine);
    Site site;
    site.PutHeader("AAA.HDR", "AAA.ZIP", sizeLine);
    site.Put("AAA.000", "part");
    ExpectLeftAloneThenNextJoined(site, "AAA.ZIP",
                                  "Header AAA.HDR left alone: its size line is not a number.");
  }
}

// A file of the announced name already in NsvDir (an earlier transfer of it, the operator's)
// is never written over, and a directory of that name cannot take the joined file: the parts
// wait, and the first run after it has gone joins them.
TEST(ReceiveScan, AJoinWaitsWhileItsFileIsAlreadyThere) {
  struct Case {
    const char* already;
    bool directory;
  };
  for (const Case c :
       {Case{"REPORT.ZIP", false}, Case{"report.zip", false}, Case{"REPORT.ZIP", true}}) {
    const char* already = c.already;
    SCOPED_TRACE(already + std::string(c.directory ? " (a directory)" : ""));
    Site site;
    std::string bytes = RandomBytes(kPart + 10, 13);
    site.PutSet("REPORT", ".ZIP", bytes);
    if (c.directory) {
      testsupport::MakeDirs(site.Nsv() + "/" + already);
    } else {
      site.Put(already, "an earlier REPORT.ZIP");
    }
    Files before = site.Snapshot();
    RunResult waiting = site.Receive();
    EXPECT_EQ(waiting.status, 0) << waiting.err;
    EXPECT_EQ(ScanConsole(waiting),
              site.Console("FOUND.\r\nFile Name is REPORT.ZIP\r\nREPORT.ZIP is already in " +
                           site.NsvDos() + ": move it away; the parts wait.\r\n"));
    EXPECT_TRUE(site.Commands().empty());
    EXPECT_EQ(site.Snapshot(), before);

    std::filesystem::remove_all(site.Nsv() + "/" + already);
    RunResult joined = site.Receive();
    EXPECT_EQ(site.Commands(), site.JoinCommands("REPORT", ".ZIP"));
    EXPECT_EQ(site.Snapshot(), (Files{{"REPORT.ZIP", bytes}}));
  }
}

// Two files whose names differ only in letter case are one DOS name: which of them the copy
// would take is the host's choice, so the file is not joined until one has gone.
TEST(ReceiveScan, APartWithATwinInOtherLettersIsNotJoined) {
  Site site;
  std::string bytes = RandomBytes(2 * kPart + 10, 14);
  site.PutSet("BIG", ".ZIP", bytes);
  site.Put("big.001", std::string(kPart, 't'));
  ExpectLeftAloneThenNextJoined(site, "BIG.ZIP",
                                "Part BIG.001 has a twin in another letter case: BIG.ZIP is not "
                                "joined.");
}

// The join makes its file in NsvDir only: a current directory too deep for a full path of 79
// characters does not matter.
TEST(ReceiveScan, JoinsFromADeepCurrentDirectory) {
  Site site;
  const std::string deep = site.Dir() + "/" + std::string(20, 'a') + "/" + std::string(20, 'b') +
                           "/" + std::string(20, 'c');
  testsupport::MakeDirs(deep);
  ASSERT_GE(DosPath(deep).size(), 69u);
  testsupport::SetVar(site.Env(), "RECVZIP", DosPath(site.Dir() + "/Recvzip.CFG"));
  std::string bytes = RandomBytes(3, 15);
  site.PutSet("A", ".B", bytes);
  RunResult result = site.Receive({}, deep);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ScanConsole(result), site.Console("FOUND.\r\nFile Name is A.B\r\n"));
  EXPECT_EQ(site.Commands(), site.JoinCommands("A", ".B"));
  EXPECT_EQ(site.Snapshot(), (Files{{"A.B", bytes}}));
}

TEST(ReceiveScan, JoinsEveryHeaderOfOneRun) {
  Site site;
  std::string a = RandomBytes(kPart, 5);
  std::string b = RandomBytes(3 * kPart + 1, 6);
  site.PutSet("A", ".ZIP", a);
  site.PutSet("B", "", b);
  RunResult result = site.Receive();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ScanConsole(result),
            site.Console("FOUND.\r\nFile Name is A.ZIP\r\nFile Name is B\r\n"));
  Lines expected = site.JoinCommands("A", ".ZIP");
  for (const auto& tail : site.JoinCommands("B", "")) expected.push_back(tail);
  EXPECT_EQ(site.Commands(), expected);
  EXPECT_EQ(site.Snapshot(), (Files{{"A.ZIP", a}, {"B", b}}));
}

// An interpreter that records each tail, then runs doscmd on it; a copy first runs the shell
// text given (with $1 the tail).
void UseFaultyCopy(Site& site, const std::string& onCopy) {
  std::string script = site.Dir() + "/faulty.sh";
  WriteFile(script,
            "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$PARLOWEN_COMMAND_LOG\"\ncase \"$1\" in "
            "\"/c copy \"*) " +
                onCopy + ";; esac\nexec \"$PARLOWEN_REAL_COMSPEC\" \"$1\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  testsupport::SetVar(site.Env(), "COMSPEC", script);
}

// A join that does not give the announced file deletes only what its own copy made: a copy
// that failed made nothing, even when a file of that name has appeared meanwhile (another run
// that joined the same parts). What the scan says is true of what it left, and the run ends
// with status 1.
TEST(ReceiveScan, AFailedJoinDeletesOnlyWhatItsCopyMade) {
  struct Case {
    const char* label;
    std::string onCopy;
    bool partsStay;
    const char* line;
  };
  const Case cases[] = {
      // The copy's part pattern narrowed to part 0: a copy that comes out short.
      {"short copy",
       "exec \"$PARLOWEN_REAL_COMSPEC\" \"$(printf '%s' \"$1\" | sed 's|\\.0?"
       "?/b|.000/b|')\"",
       true, "its parts and header are kept."},
      {"failed copy", "exit 1", true,
       "its parts and header are kept.\r\nThe command interpreter COMSPEC=<C> ran the command and "
       "ended with exit status 1: copy's own line above says why; without one, run parlowen-check "
       "to see whether it can run copy."},
      {"another run joined meanwhile",
       "\"$PARLOWEN_REAL_COMSPEC\" \"$1\"; \"$PARLOWEN_REAL_COMSPEC\" \"/c del $NSV\\BIG.0?"
       "?\"; \"$PARLOWEN_REAL_COMSPEC\" \"/c del $NSV\\BIG.HDR\"; exit 1",
       false, "its parts or header went away while it ran."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Site site;
    UseFaultyCopy(site, c.onCopy);
    std::string nsv = site.NsvDos();
    nsv.pop_back();
    testsupport::SetVar(site.Env(), "NSV", nsv);
    std::string bytes = RandomBytes(70000, 7);
    site.PutSet("BIG", ".ZIP", bytes);
    Files before = site.Snapshot();
    RunResult result = site.Receive();
    EXPECT_EQ(result.status, 1) << result.err;
    std::string line = c.line;
    if (const size_t at = line.find("<C>"); at != std::string::npos) {
      line.replace(at, 3, site.Dir() + "/faulty.sh");
    }
    EXPECT_EQ(
        ScanConsole(result),
        site.Console("FOUND.\r\nFile Name is BIG.ZIP\r\nJoining BIG.ZIP failed: " + line + "\r\n"));
    Lines expected = {site.JoinCommands("BIG", ".ZIP")[0]};
    if (c.label == std::string("short copy")) {
      expected.push_back("/c del " + site.NsvDos() + "BIG.ZIP>NUL");
    }
    EXPECT_EQ(site.Commands(), expected);
    const Files after = c.partsStay ? before : Files{{"BIG.ZIP", bytes}};
    EXPECT_EQ(site.Snapshot(), after);
  }
}

// Staged headers are dated 15 June; the runs are on that day, so no step is due.
const Lines kOnStagedDay = testsupport::Faketime("2026-06-15");

TEST(ReceiveScan, ASecondStagedHeaderEndsTheScan) {
  Site site;
  site.PutStaged("A.HDR", "A.ZIP", "7", 0, 6, 15);
  site.PutStaged("B.HDR", "B.ZIP", "7", 0, 6, 15);
  site.PutSet("C", ".ZIP", RandomBytes(100, 8));
  Files before = site.Snapshot();
  RunResult result = site.Receive(kOnStagedDay);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ScanConsole(result), site.Console("FOUND.\r\nSpecial 30k Segment Tranfer Active!\r\n"));
  EXPECT_TRUE(site.Commands().empty());
  EXPECT_EQ(site.Snapshot(), before);
}

// A staged header refused by its checks (a name line or node that must not be acted on, or a
// number line that is not a number) is left alone: it does not count as the run's staged header,
// and the scan goes on. Its record lies beside the file, as for one this node set up.
TEST(ReceiveScan, ARefusedStagedHeaderIsLeftAloneAndDoesNotCount) {
  // A.HDR of A.ZIP to node 7, due were it taken, with line `line` (the mark is 0) replaced.
  const auto staged = [](size_t line, const char* text) {
    Lines lines = {"30k Part Transfer", "A.ZIP", "70000", "0", "7", "1", "1"};
    lines[line] = text;
    return lines;
  };
  struct Case {
    Lines header;
    const char* fault;
  };
  const Case cases[] = {
      {staged(1, "..\\A.ZIP"), "the file name carries a drive or directory"},
      {staged(1, "C:A.ZIP"), "the file name carries a drive or directory"},
      {staged(1, "A.HDR"), "the file name has the extension .HDR"},
      {staged(4, "7 X"), "the node is not 1 to 6 letters and digits"},
      {staged(4, ""), "the node is not 1 to 6 letters and digits"},
      {staged(1, "Q.ZIP"), "the header is not named after its file"},
      {staged(2, "x1"), "its size line is not a number"},
      {staged(3, "x1"), "its next-part line is not a number"},
      {staged(5, "x1"), "its month line is not a number"},
      {staged(6, "x1"), "its day line is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Site site;
    site.Put("A.HDR", CrLf(c.header));
    WriteFile(site.Dir() + "/A.STG",
              CrLf({"30k Part Transfer Record", c.header[1], "70000", c.header[4], site.NsvDos()}));
    site.PutStaged("M.HDR", "M.ZIP", "7", 0, 6, 15);
    std::string z = RandomBytes(100, 9);
    site.PutSet("Z", ".ZIP", z);
    Files before = site.Snapshot();
    RunResult result = site.Receive(kOnStagedDay);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ScanConsole(result),
              site.Console("FOUND.\r\nSpecial 30k Segment Tranfer Active!\r\nStaged header "
                           "A.HDR left alone: " +
                           std::string(c.fault) +
                           ".\r\nSpecial 30k Segment Tranfer Active!\r\nFile Name is Z.ZIP\r\n"));
    EXPECT_EQ(site.Commands(), site.JoinCommands("Z", ".ZIP"));
    before.erase("Z.HDR");
    before.erase("Z.000");
    before["Z.ZIP"] = z;
    EXPECT_EQ(site.Snapshot(), before);
  }
}

TEST(ReceiveScan, HandsADueStagedHeaderToTheDailyStep) {
  Site site;
  site.PutStaged("A.HDR", "a.zip", "7", 1, 6, 14);
  WriteFile(site.Dir() + "/A.001", std::string(kPart, '1'));
  // The daily step searches for its part; the scan still goes on from its own hit.
  std::string z = RandomBytes(100, 11);
  site.PutSet("Z", ".ZIP", z);
  RunResult result = site.Receive(kOnStagedDay);
  EXPECT_NE(ScanConsole(result).find("Special 30k Segment Tranfer Active!\r\n"
                                     "Sending Next 30k Segment to Node:-> 7\r\n"),
            std::string::npos)
      << result.err;
  // The part of index 1 of A.ZIP, in the current directory, goes to node 7.
  std::string cwd = DosPath(site.Dir());
  for (char& ch : cwd) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  Lines commands = site.Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0], "/c Recvzip -n7 " + cwd + "\\A.001>NUL");
  Lines join = site.JoinCommands("Z", ".ZIP");
  ASSERT_GE(commands.size(), join.size());
  EXPECT_EQ(Lines(commands.end() - 3, commands.end()), join);
  EXPECT_EQ(ReadFile(site.Nsv() + "/Z.ZIP"), z);
}

TEST(ReceiveScan, ASentFileWhoseHeaderArrivesFirstIsJoinedWhenItsPartsFollow) {
  testsupport::Network network;
  network.AddNode(1);
  network.AddNode(2);
  std::string bytes = RandomBytes(70000, 10);
  WriteFile(network.NodeDir(1) + "/BIG.ZIP", bytes);
  RunResult sent = network.Parlowen(1, {"-s", "2", "BIG.ZIP"});
  ASSERT_EQ(sent.status, 0) << sent.err;

  ASSERT_EQ(network.Deliver({"--only", "*.HDR"}).status, 0);
  RunResult early = network.Parlowen(2, {"-r"});
  EXPECT_EQ(early.status, 0) << early.err;
  EXPECT_NE(early.err.find("Waiting for parts of BIG.ZIP: 0 of 3 here.\r\n"), std::string::npos)
      << early.err;
  EXPECT_EQ(ListDir(network.NsvDir(2)), (Lines{"BIG.HDR"}));

  ASSERT_EQ(network.Deliver({"--reverse"}).status, 0);
  RunResult joined = network.Parlowen(2, {"-r"});
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(ListDir(network.NsvDir(2)), (Lines{"BIG.ZIP"}));
  EXPECT_EQ(ReadFile(network.NsvDir(2) + "/BIG.ZIP"), bytes);
}

// ---- The transfer's checks ----------------------------------------------------------------

// The lines of the rejoin header of the bytes sent under the name line, its check lines with it.
Lines CheckedHeaderLines(const std::string& nameLine, const std::string& bytes) {
  Lines lines = {nameLine, std::to_string(bytes.size())};
  for (const std::string& line : CheckLineList(bytes)) lines.push_back(line);
  return lines;
}

// BIG.ZIP of three parts, its header with check lines.
struct CheckedSet {
  std::string bytes = RandomBytes(2 * kPart + 8560, 21);
  std::string Part(size_t n) const { return bytes.substr(n * kPart, kPart); }
};

std::string Flipped(std::string bytes, size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
  return bytes;
}

// A part that does not match its check (a stray of an earlier transfer, one byte damaged, a copy
// of another size) is set aside under a name of its own, and the file waits for the right copy,
// which the next run joins; a set-aside copy is never lost: another bad copy goes beside it, and
// only one of the same bytes is dropped.
TEST(ReceiveScan, APartThatFailsItsCheckIsSetAsideUntilTheRightCopyComes) {
  const CheckedSet set;
  const std::string stray = RandomBytes(kPart, 22);
  struct Arrival {
    std::string part1;  // the bytes of BIG.001 before the run
    std::string says;   // the run's line after "File Name is BIG.ZIP"
    Files setAside;     // the set-aside copies after the run
  };
  const std::string waits = "; BIG.ZIP waits for the right copy.";
  Site site;
  const std::string in = site.NsvDos();
  const std::vector<Arrival> arrivals = {
      {stray,
       "Part BIG.001 does not match its check: set aside as " + in + "BIG.001.BAD" + waits,
       {{"BIG.001.BAD", stray}}},
      {Flipped(set.Part(1), 1000),
       "Part BIG.001 does not match its check: set aside as " + in + "BIG.001.BAD2" + waits,
       {{"BIG.001.BAD", stray}, {"BIG.001.BAD2", Flipped(set.Part(1), 1000)}}},
      {stray,
       "Part BIG.001 does not match its check, as the copy set aside as " + in +
           "BIG.001.BAD: deleted" + waits,
       {{"BIG.001.BAD", stray}, {"BIG.001.BAD2", Flipped(set.Part(1), 1000)}}},
      {set.Part(1).substr(0, 100),
       "Part BIG.001 does not match its check: set aside as " + in + "BIG.001.BAD3" + waits,
       {{"BIG.001.BAD", stray},
        {"BIG.001.BAD2", Flipped(set.Part(1), 1000)},
        {"BIG.001.BAD3", set.Part(1).substr(0, 100)}}},
  };
  const std::string header = testsupport::RejoinHeaderBytes("BIG.ZIP", set.bytes);
  site.Put("BIG.HDR", header);
  site.Put("BIG.000", set.Part(0));
  site.Put("BIG.002", set.Part(2));
  for (const Arrival& arrival : arrivals) {
    SCOPED_TRACE(arrival.says);
    site.Put("BIG.001", arrival.part1);
    RunResult result = site.Receive();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ScanConsole(result),
              site.Console("FOUND.\r\nFile Name is BIG.ZIP\r\n" + arrival.says + "\r\n"));
    EXPECT_TRUE(site.Commands().empty());
    Files expected = arrival.setAside;
    expected["BIG.HDR"] = header;
    expected["BIG.000"] = set.Part(0);
    expected["BIG.002"] = set.Part(2);
    EXPECT_EQ(site.Snapshot(), expected);
  }
  site.Put("BIG.001", set.Part(1));
  RunResult joined = site.Receive();
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(ScanConsole(joined), site.Console("FOUND.\r\nFile Name is BIG.ZIP\r\n"));
  EXPECT_EQ(site.Commands(), site.JoinCommands("BIG", ".ZIP"));
  Files expected = arrivals.back().setAside;
  expected["BIG.ZIP"] = set.bytes;
  EXPECT_EQ(site.Snapshot(), expected);
}

// Check lines that are not the layout, or not one for each part, leave the header alone; a header
// of two lines (a sender that writes none) is judged by its size, as before.
TEST(ReceiveScan, AHeaderWhoseCheckLinesAreDamagedIsLeftAlone) {
  const CheckedSet set;
  Lines lines = CheckedHeaderLines("A.ZIP", set.bytes);
  const auto with = [&](size_t line, const std::string& text) {
    Lines changed = lines;
    changed[line] = text;
    return changed;
  };
  Lines short1 = lines;
  short1.pop_back();
  Lines extra = lines;
  extra.push_back("CRC32 .003 00000000");
  // One flipped bit or one byte in the first check word, or a line of another kind, never
  // turns the checks off.
  const std::vector<Lines> damaged = {
      with(2, "crc32 " + lines[2].substr(6)),
      with(2, "CRC32\t" + lines[2].substr(6)),
      with(2, " CRC32 " + lines[2].substr(6)),
      with(2, "hello"),
      with(2, "CRC32 1234567"),
      with(2, "CRC32 1234567g"),
      with(3, "CRC32 .001 " + lines[3].substr(11)),
      with(4, "CRC32  .001 00000000"),
      short1,
      extra,
  };
  for (const Lines& header : damaged) {
    SCOPED_TRACE(header[2] + " / " + header[3] + " / " + std::to_string(header.size()));
    Site site;
    site.Put("A.HDR", CrLf(header));
    site.PutParts("A", set.bytes);
    ExpectLeftAloneThenNextJoined(site, "A.ZIP",
                                  "Header A.HDR left alone: its check lines are damaged.");
  }
}

// Only a header that ends after its size line is judged by its size: a final line end, a
// Ctrl-Z, blank lines.
TEST(ReceiveScan, AHeaderEndingAfterItsSizeLineIsJudgedByItsSize) {
  const std::string bytes = RandomBytes(40000, 9);
  const std::pair<const char*, std::string> cases[] = {{"the final line end", ""},
                                                       {"a Ctrl-Z", "\x1a"},
                                                       {"a Ctrl-Z, then junk", "\x1a\r\nx"},
                                                       {"blank lines", "\r\n\r\n"},
                                                       {"blanks and a tab", " \t\r\n"}};
  for (const auto& [what, after] : cases) {
    SCOPED_TRACE(what);
    Site site;
    site.Put("A.HDR", CrLf({"A.ZIP", "40000"}) + after);
    site.PutParts("A", bytes);
    const RunResult result = site.Receive();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(site.Snapshot(), (Files{{"A.ZIP", bytes}})) << result.err;
  }
}

// The parts match their checks, but the file's check is not that of the parts joined (a header
// forged or damaged in its first check line): the joined file is deleted, the parts and header
// stay, and the run ends with status 1.
TEST(ReceiveScan, AJoinedFileThatFailsItsCheckIsNotKept) {
  const CheckedSet set;
  Lines header = CheckedHeaderLines("BIG.ZIP", set.bytes);
  header[2] = "CRC32 " + testsupport::Hex8(testsupport::PlainCrc32(set.bytes + "x"));
  Site site;
  site.Put("BIG.HDR", CrLf(header));
  site.PutParts("BIG", set.bytes);
  const Files before = site.Snapshot();
  RunResult result = site.Receive();
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(ScanConsole(result),
            site.Console("FOUND.\r\nFile Name is BIG.ZIP\r\nJoining BIG.ZIP failed: the joined "
                         "file does not match its check and was deleted; its parts and header "
                         "are kept.\r\n"));
  Lines expected = {site.JoinCommands("BIG", ".ZIP")[0], "/c del " + site.NsvDos() + "BIG.ZIP>NUL"};
  EXPECT_EQ(site.Commands(), expected);
  EXPECT_EQ(site.Snapshot(), before);
}

// A header is judged by its size line: none (a header of one line) announces nothing and is left
// alone with a line that says so; 0 announces the empty file, which is made and its header
// deleted, with or without check lines, while files of the parts' pattern are not its own and
// stay (parlowen-status and parlowen-check name them as strays); a number is joined from its
// parts, or waits for them.
TEST(ReceiveScan, AHeaderIsJudgedByItsSizeLine) {
  const std::string part = RandomBytes(100, 6);
  struct Case {
    const char* label;
    std::string header;
    bool withPart;
    std::string line;  // after "File Name is ZERO.TXT"; empty: none
    bool emptyFileMade;
    bool joined;
  };
  const std::string leftAlone = "Header ZERO.HDR left alone: it has no size line.";
  const std::string waiting = "Waiting for parts of ZERO.TXT: 0 of 1 here.";
  const Case cases[] = {
      {"no size line", CrLf({"ZERO.TXT"}), false, leftAlone, false, false},
      {"no size line, a part beside it", CrLf({"ZERO.TXT"}), true, leftAlone, false, false},
      {"0", CrLf({"ZERO.TXT", "0"}), false, "", true, false},
      {"0, a part beside it", CrLf({"ZERO.TXT", "0"}), true, "", true, false},
      {"0 with its check", CrLf({"ZERO.TXT", "0", "CRC32 00000000"}), true, "", true, false},
      {"a number", CrLf({"ZERO.TXT", "100"}), false, waiting, false, false},
      {"a number, its part beside it", CrLf({"ZERO.TXT", "100"}), true, "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Site site;
    site.Put("ZERO.HDR", c.header);
    if (c.withPart) site.Put("ZERO.000", part);
    const Files before = site.Snapshot();
    RunResult result = site.Receive();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ScanConsole(result),
              site.Console("FOUND.\r\nFile Name is ZERO.TXT\r\n" +
                           (c.line.empty() ? std::string() : c.line + "\r\n")));
    Files after = before;
    if (c.emptyFileMade) {
      after.erase("ZERO.HDR");
      after["ZERO.TXT"] = "";
      EXPECT_EQ(site.Commands(), Lines{"/c del " + site.NsvDos() + "ZERO.HDR>NUL"});
    } else if (c.joined) {
      after = Files{{"ZERO.TXT", part}};
    } else {
      EXPECT_TRUE(site.Commands().empty());
    }
    EXPECT_EQ(site.Snapshot(), after);
  }
}

// A header whose check lines name another file than the empty one is left alone.
TEST(ReceiveScan, AHeaderOfSizeZeroWithTheCheckOfAnotherFileStays) {
  Site site;
  site.Put("ZERO.HDR", CrLf({"ZERO.TXT", "0", "CRC32 12345678"}));
  const Files before = site.Snapshot();
  EXPECT_EQ(site.Receive().status, 0);
  EXPECT_TRUE(site.Commands().empty());
  EXPECT_EQ(site.Snapshot(), before);
}

// A lock file that a link or a directory has replaced is refused: nothing is read, written or
// joined through it.
TEST(ReceiveScan, APlantedLockFileIsRefused) {
  for (const char* planted : {"link", "directory", "hard link"}) {
    SCOPED_TRACE(planted);
    Site site;
    site.PutSet("A", ".ZIP", RandomBytes(100, 23));
    const std::string lock = site.Nsv() + "/.parlowen-lock";
    const std::string target = site.Dir() + "/precious";
    WriteFile(target, "the operator's file");
    if (planted == std::string("link")) {
      std::filesystem::create_symlink(target, lock);
    } else if (planted == std::string("directory")) {
      testsupport::MakeDirs(lock);
    } else {
      std::filesystem::create_hard_link(target, lock);
    }
    const Files before = site.Snapshot();
    RunResult result = site.Receive();
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(ScanConsole(result).ends_with(
        "Non-Source Verified Files Dir.:-> " + site.NsvDos() + "\r\nThe lock file " +
        site.NsvDos() +
        ".parlowen-lock is not an ordinary file (a link or a directory is in its place): remove "
        "it; nothing was done.\r\n"))
        << result.err;
    EXPECT_TRUE(site.Commands().empty());
    EXPECT_EQ(site.Snapshot(), before);
    EXPECT_EQ(ReadFile(target), "the operator's file");
  }
}

// A found header's own name holds a C1 byte (0x9B is a terminal's CSI): shown as '?'.
TEST(ReceiveScan, ShowsControlBytesOfAFoundHeadersNameAsQuestionMarks) {
  Site site;
  site.PutHeader("A\x9b.HDR", "A\x9b.ZIP", "100");
  ExpectLeftAloneThenNextJoined(site, "A?.ZIP",
                                "Header A?.HDR left alone: the file name is not a plain DOS name.");
}

// The chain of a stale part: an earlier transfer of F.ZIP was joined, and a duplicate of its part
// 0 (sent again after a step that could not record it) lies in NsvDir when a new transfer of
// F.ZIP comes, with check lines. The network keeps the new part 0 queued while its name is taken.
// The stray is set aside, the right copy is delivered, and the right file is joined; no wrong
// file is ever reported as joined.
TEST(ReceiveScan, AStalePartOfAnEarlierTransferIsNeverJoinedIntoALaterOne) {
  testsupport::Network network;
  network.AddNode(1);
  network.AddNode(7);
  const std::string earlier = RandomBytes(40000, 24);
  const std::string later = RandomBytes(70000, 25);
  const std::string sender = network.NodeDir(1);
  const auto queue = [&](const std::string& name, const std::string& bytes) {
    WriteFile(sender + "/" + name, bytes);
    RunResult queued = testsupport::Run({testsupport::BinDir() + "/recvzip.exe", "-n7", name},
                                        network.OptionsFor(1));
    ASSERT_EQ(queued.status, 0) << queued.err << queued.out;
  };
  // The earlier transfer, joined and taken away by the operator; then its stray part 0.
  WriteFile(sender + "/F.ZIP", earlier);
  ASSERT_EQ(network.Parlowen(1, {"-s", "7", "F.ZIP"}).status, 0);
  ASSERT_EQ(network.Deliver().status, 0);
  ASSERT_EQ(network.Parlowen(7, {"-r"}).status, 0);
  ASSERT_EQ(ReadFile(network.NsvDir(7) + "/F.ZIP"), earlier);
  std::filesystem::remove(network.NsvDir(7) + "/F.ZIP");
  queue("F.000", earlier.substr(0, kPart));
  ASSERT_EQ(network.Deliver().status, 0);

  // The later transfer: its parts and its checked header.
  for (size_t n = 0; n < 3; ++n) queue(Site::PartName("F", n), later.substr(n * kPart, kPart));
  queue("F.HDR", testsupport::RejoinHeaderBytes("F.ZIP", later));
  ASSERT_EQ(network.Deliver().status, 0);
  ASSERT_EQ(ReadFile(network.NsvDir(7) + "/F.000"), earlier.substr(0, kPart))
      << "the network delivered over the stray";

  RunResult first = network.Parlowen(7, {"-r"});
  EXPECT_EQ(first.status, 0) << first.err;
  const std::string nsv = testsupport::Upper(DosPath(network.NsvDir(7))) + "\\";
  EXPECT_NE(first.err.find("File Name is F.ZIP\r\nPart F.000 does not match its check: set aside "
                           "as " +
                           nsv + "F.000.BAD; F.ZIP waits for the right copy.\r\n"),
            std::string::npos)
      << first.err;
  EXPECT_FALSE(Exists(network.NsvDir(7) + "/F.ZIP")) << "a wrong file was joined";

  ASSERT_EQ(network.Deliver().status, 0);
  RunResult second = network.Parlowen(7, {"-r"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(second.err.ends_with("File Name is F.ZIP\r\n")) << second.err;
  EXPECT_EQ(ListDir(network.NsvDir(7)), (Lines{"F.000.BAD", "F.ZIP"}));
  EXPECT_TRUE(ReadFile(network.NsvDir(7) + "/F.ZIP") == later) << "the joined file is wrong";
  EXPECT_TRUE(ReadFile(network.NsvDir(7) + "/F.000.BAD") == earlier.substr(0, kPart));
}

}  // namespace
