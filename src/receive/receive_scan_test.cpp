// The receive mode end to end: parlowen -r on a real NsvDir, with every command tail recorded.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/network.h"
#include "support/test_support.h"

namespace {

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

// Every part but the last holds exactly this many bytes. The 70000-byte files below thus split
// into 30720, 30720 and 8560, which is where the literal 8560 in the tests comes from.
constexpr size_t kPart = 30720;
// The copy's part pattern, in two pieces so that no trigraph forms.
const std::string kParts =
    ".0?"
    "?";

// A receiving system: a current directory with Recvzip.CFG whose network 0 names NsvDir "in".
class Site {
 public:
  // The body runs after the member initializers, so the paths in nsv_ and log_ are already built
  // and only the directory and the configuration still have to be put on disk.
  Site() {
    testsupport::MakeDirs(nsv_);
    WriteFile(dir_ / "Recvzip.CFG",
              CrLf({"1", "TESTNET", DosPath(dir_ / "net"), DosPath(nsv_), DosPath(dir_ / "mail")}));
    // Neither variable reaches the program, so a run starts from the Recvzip.CFG in its current
    // directory.
    testsupport::UnsetVar(env_, "RECVZIP");
    testsupport::UnsetVar(env_, "WWIV_NET");
    // Binds the environment to log_, the same file that Receive clears and Commands reads.
    testsupport::RecordCommands(env_, log_);
  }

  const std::string& Dir() const { return dir_.Path(); }
  const std::string& Nsv() const { return nsv_; }
  // The trailing backslash is part of the result because callers append a file name or a pattern
  // directly, as in NsvDos() + "BIG.ZIP>NUL".
  std::string NsvDos() const { return DosPath(nsv_) + "\\"; }
  testsupport::Environment& Env() { return env_; }

  void Put(const std::string& name, const std::string& bytes) const {
    WriteFile(nsv_ + "/" + name, bytes);
  }
  // The size is passed as text and written as given, so a test can supply lines such as "-5" or
  // "12a" that no real byte count would produce.
  void PutHeader(const std::string& header, const std::string& nameLine,
                 const std::string& sizeLine) const {
    Put(header, CrLf({nameLine, sizeLine}));
  }
  // The parts of bytes as base.000, base.001, ..., written in the order given (all by default).
  void PutParts(const std::string& base, const std::string& bytes,
                std::vector<size_t> order = {}) const {
    // Rounds up: 70000 + 30719 = 100719, and divided by 30720 that gives 3. A size of exactly
    // 30720 gives 1, and empty bytes give 0 parts.
    size_t count = (bytes.size() + kPart - 1) / kPart;
    // An empty order stands for all parts, so it cannot ask for none; a caller that wants no part
    // written must skip the call.
    if (order.empty()) {
      for (size_t n = 0; n < count; ++n) order.push_back(n);
    }
    // substr shortens the last part by itself: for 70000 bytes, n = 2 starts at 61440 and yields
    // 8560. An index that starts beyond the end of bytes makes substr throw.
    for (size_t n : order) Put(PartName(base, n), bytes.substr(n * kPart, kPart));
  }
  // Pads to three digits for indexes 0 to 99: 7 gives ".007" and 42 gives ".042". From 100 on the
  // result has four digits and no longer fits the copy's pattern.
  static std::string PartName(const std::string& base, size_t n) {
    return base + (n < 10 ? ".00" : ".0") + std::to_string(n);
  }
  // A whole transfer as it arrives: header base.HDR naming base + ext, and every part.
  void PutSet(const std::string& base, const std::string& ext, const std::string& bytes) const {
    // The size line is taken from bytes itself, so header and parts agree by construction. Tests
    // that need a mismatch call PutHeader and Put separately.
    PutHeader(base + ".HDR", base + ext, std::to_string(bytes.size()));
    PutParts(base, bytes);
  }
  // A staged header that this node set up: its record lies beside the file, in the current
  // directory.
  void PutStaged(const std::string& header, const std::string& nameLine, const std::string& node,
                 int nextPart, int month, int day) const {
    // Seven lines, with a marker where an ordinary header has its file name. The size is fixed at
    // 70000; part index, node and date are what the tests vary.
    Put(header, CrLf({"30k Part Transfer", nameLine, "70000", std::to_string(nextPart), node,
                      std::to_string(month), std::to_string(day)}));
    // The record takes the header's name up to the first dot, so A.HDR gets A.STG. It repeats
    // name, size and node, and lies outside NsvDir, so Snapshot does not see it.
    WriteFile(dir_ / (header.substr(0, header.find('.')) + ".STG"),
              CrLf({"30k Part Transfer Record", nameLine, "70000", node, NsvDos()}));
  }

  // Maps each name to its full content, so comparing two snapshots catches added, removed and
  // altered files alike. The map sorts by name, which makes the listing order irrelevant.
  Files Snapshot() const {
    Files files;
    for (const auto& name : ListDir(nsv_)) files[name] = ReadFile(nsv_ + "/" + name);
    return files;
  }

  RunResult Receive(const Lines& prefix = {}) {
    // Commands must show this run alone, so the log of an earlier run goes first. A log that does
    // not exist yet is no error for remove.
    std::filesystem::remove(log_);
    testsupport::RunOptions options;
    options.cwd = dir_.Path();
    // The environment is taken at this moment: a change made through Env() has to come before the
    // call.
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
    // The text breaks off without a line end, so rest has to begin with the scan's verdict,
    // "FOUND." or "NOT FOUND.", on the same line.
    return "Reading Recvzip Config...Net Num:-> 0...Done.\r\n"
           "Non-Source Verified Files Dir.:-> " +
           NsvDos() + "\r\nChecking For Recieved File(s)..." + rest;
  }

 private:
  // Must stay the first member: nsv_ and log_ are built from it, and members are initialized in
  // the order of declaration.
  TempDir dir_;
  std::string nsv_ = dir_ / "in";
  // Kept beside NsvDir and not in it, so that recording a command does not change a snapshot.
  std::string log_ = dir_ / "commands.log";
  testsupport::Environment env_ = testsupport::BaseEnvironment();
};

// The console from the scan's first line on (all of it when that line is missing).
std::string ScanConsole(const RunResult& result) {
  // Drops whatever the program prints before the scan, so tests can compare the rest exactly.
  // Without the line the full text comes back, and the failed comparison then shows all of it.
  size_t start = result.err.find("Reading Recvzip Config...");
  return start == std::string::npos ? result.err : result.err.substr(start);
}

TEST(ReceiveScan, ReportsNotFoundForNoHeaderAndForAMissingDirectory) {
  for (bool dirExists : {true, false}) {
    Site site;
    if (dirExists) {
      // A part alone is no hit: the scan reports files by their headers.
      site.Put("BIG.000", "a part without its header");
    } else {
      // Takes away the directory that the constructor made; the configuration still names it.
      std::filesystem::remove_all(site.Nsv());
    }
    Files before = dirExists ? site.Snapshot() : Files();
    RunResult result = site.Receive();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ScanConsole(result), site.Console("NOT FOUND.\r\n"));
    EXPECT_TRUE(site.Commands().empty());
    if (dirExists) {
      EXPECT_EQ(site.Snapshot(), before);
    }
  }
}

TEST(ReceiveScan, JoinsACompleteSetByteForByteWithTheThreeCommands) {
  Site site;
  std::string bytes = RandomBytes(70000, 1);
  site.PutHeader("BIG.HDR", "BIG.ZIP", "70000");
  // The joined bytes must follow the part numbers and not the order in which the directory entries
  // were made.
  site.PutParts("BIG", bytes, {2, 0, 1});  // created out of order
  RunResult result = site.Receive();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ScanConsole(result), site.Console("FOUND.\r\nFile Name is BIG.ZIP\r\n"));
  EXPECT_EQ(site.Commands(), site.JoinCommands("BIG", ".ZIP"));
  // Recorded tails alone would not prove a join. The single file left shows that the copy and both
  // deletes were really carried out.
  EXPECT_EQ(site.Snapshot(), (Files{{"BIG.ZIP", bytes}}));
}

TEST(ReceiveScan, WaitsUntilEveryPartIsThereAndJoinsOnALaterRun) {
  Site site;
  // 2 * 30720 + 8560 = 70000, the size in the header below.
  std::string bytes = RandomBytes(2 * kPart + 8560, 2);
  site.PutHeader("BIG.HDR", "BIG.ZIP", "70000");
  struct Step {
    std::vector<size_t> arriving;
    const char* waiting;  // nullptr: joined
  };
  // The steps build on each other in one directory: nothing, then parts 0 and 2 with a gap between
  // them, then the missing part 1. The gap checks that parts are counted and that a present last
  // part is not enough.
  const Step steps[] = {{{}, "0 of 3"}, {{0, 2}, "2 of 3"}, {{1}, nullptr}};
  for (const Step& step : steps) {
    // An empty list would make PutParts write all three parts, so the first step must not call it.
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
  // Taken before ZZ is written, so adding ZZ.ZIP to it at the end gives the whole expected state:
  // ZZ.HDR and ZZ.000 gone, everything of A unchanged.
  Files before = site.Snapshot();
  std::string good = RandomBytes(100, 3);
  site.PutSet("ZZ", ".ZIP", good);
  RunResult result = site.Receive();
  EXPECT_EQ(result.status, 0) << result.err;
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
  // In turn: a short middle part, a last part that is not 70000 - 61440 = 8560 bytes, one file
  // more than the size calls for, and three sizes out of range. The upper limit is 100 * 30720 =
  // 3072000, so 3072001 is the first size that would need a 101st part.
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
      {"0", {{"A.000", 10}}, "A.ZIP cannot be joined: a size of 0 bytes is not 1 to 100 parts."},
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
  // Several of these names would turn the join commands against their own files. With X.HDR,
  // deleting the header would delete the joined file; A.001 falls under the pattern of A's parts;
  // and ">" or "&" would change the command line itself.
  const Case cases[] = {
      {"X.HDR", "has the extension .HDR"},
      {"A B.ZIP", "is not a plain DOS name"},
      {"..\\EVIL", "carries a drive or directory"},
      {"C:\\X.ZIP", "carries a drive or directory"},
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
    // Each part has the 100 bytes the header announces, under the bases A, X and EVIL. The set
    // would be complete if a directory or drive were merely stripped, so the name is the one
    // reason left to refuse it.
    site.Put("A.000", std::string(100, 'a'));
    site.Put("X.000", std::string(100, 'x'));
    site.Put("EVIL.000", std::string(100, 'e'));
    ExpectLeftAloneThenNextJoined(
        site, c.nameLine, "Header A.HDR left alone: the file name " + std::string(c.fault) + ".");
  }
}

TEST(ReceiveScan, AHeaderNamingAnotherFileJoinsThatFileAndStays) {
  Site site;
  // 30725 bytes make two parts, the second of 5 bytes; hence "0 of 2" in the second run.
  std::string bytes = RandomBytes(kPart + 5, 4);
  site.PutHeader("X.HDR", "Y.EXT", std::to_string(bytes.size()));
  site.PutParts("Y", bytes);
  RunResult first = site.Receive();
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(ScanConsole(first), site.Console("FOUND.\r\nFile Name is Y.EXT\r\n"));
  // The third command aims at Y.HDR, which does not exist, and that is why X.HDR survives the
  // join.
  EXPECT_EQ(site.Commands(), site.JoinCommands("Y", ".EXT"));
  Files joined = site.Snapshot();
  EXPECT_EQ(joined.at("Y.EXT"), bytes);
  EXPECT_EQ(joined.size(), 2u);
  EXPECT_TRUE(joined.count("X.HDR"));

  // The remaining header is found again, but its parts are gone, so the run waits and leaves the
  // finished Y.EXT as it is.
  RunResult again = site.Receive();
  EXPECT_EQ(ScanConsole(again),
            site.Console("FOUND.\r\nFile Name is Y.EXT\r\nWaiting for parts of Y.EXT: 0 of 2 "
                         "here.\r\n"));
  EXPECT_TRUE(site.Commands().empty());
  EXPECT_EQ(site.Snapshot(), joined);
}

TEST(ReceiveScan, StopsWithError106ForASizeThatIsNoNumber) {
  Site site;
  site.PutHeader("BAD.HDR", "BAD.ZIP", "12a");
  site.Put("BAD.000", "part");
  // A complete set that could be joined. It stays untouched because the bad size ends the whole
  // run instead of just skipping one header.
  site.PutSet("ZZ", ".ZIP", "zz");
  Files before = site.Snapshot();
  RunResult result = site.Receive();
  EXPECT_EQ(result.status, 106);
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(result.out.rfind("Runtime error 106 at ", 0), 0u) << result.out;
  EXPECT_EQ(ScanConsole(result), site.Console("FOUND.\r\nFile Name is BAD.ZIP\r\n"));
  EXPECT_TRUE(site.Commands().empty());
  EXPECT_EQ(site.Snapshot(), before);
}

TEST(ReceiveScan, JoinsEveryHeaderOfOneRun) {
  Site site;
  // Sizes at the edges of the division: exactly 30720 bytes is one part with no empty second one,
  // and 92161 bytes is four parts, the last of a single byte.
  std::string a = RandomBytes(kPart, 5);
  std::string b = RandomBytes(3 * kPart + 1, 6);
  site.PutSet("A", ".ZIP", a);
  // A file without an extension: the target is plain B, while its parts and header still carry
  // theirs.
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

// An interpreter that records each tail, then runs doscmd on the tail with the copy's part
// pattern narrowed to part 0 (a copy that comes out short), or fails every copy outright.
void UseFaultyCopy(Site& site, bool shortCopy) {
  std::string script = site.Dir() + "/faulty.sh";
  // The case comes after the printf in the script, so even a copy that fails at once is in the
  // log.
  std::string copyCase = shortCopy ? "" : "case \"$1\" in \"/c copy \"*) exit 1;; esac\n";
  // The sed pattern includes the /b that follows directly in the copy, so the delete of the parts,
  // which uses the same wildcard, would pass unchanged. The literal is split before the second
  // question mark to avoid a trigraph.
  WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$PARLOWEN_COMMAND_LOG\"\n" + copyCase +
                        "exec \"$PARLOWEN_REAL_COMSPEC\" \"$(printf '%s' \"$1\" | sed "
                        "'s|\\.0?"
                        "?/b|.000/b|')\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // Replaces the command interpreter for this site, so it has to be set before Receive copies the
  // environment.
  testsupport::SetVar(site.Env(), "COMSPEC", script);
}

TEST(ReceiveScan, AFailedJoinKeepsPartsAndHeaderAndLeavesNoWrongFile) {
  for (bool shortCopy : {true, false}) {
    SCOPED_TRACE(shortCopy ? "short copy" : "failed copy");
    Site site;
    UseFaultyCopy(site, shortCopy);
    // Three parts, so a copy narrowed to part 0 yields 30720 of 70000 bytes.
    site.PutSet("BIG", ".ZIP", RandomBytes(70000, 7));
    // A failed copy leaves a file that was there before alone.
    if (!shortCopy) site.Put("BIG.ZIP", "an older file");
    Files before = site.Snapshot();
    RunResult result = site.Receive();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ScanConsole(result),
              site.Console("FOUND.\r\nFile Name is BIG.ZIP\r\nJoining BIG.ZIP failed: its parts "
                           "and header are kept.\r\n"));
    // Neither of the deletes that follow a good join may appear, since the parts and the header
    // are then the only copy of the data.
    Lines expected = {site.JoinCommands("BIG", ".ZIP")[0]};
    // A short copy has written a wrong BIG.ZIP that must be removed. After a copy that failed
    // outright no delete may be issued, because it would take the older file.
    if (shortCopy) expected.push_back("/c del " + site.NsvDos() + "BIG.ZIP>NUL");
    EXPECT_EQ(site.Commands(), expected);
    EXPECT_EQ(site.Snapshot(), before);
  }
}

// Staged headers are dated 15 June; the runs are on that day, so no step is due.
const Lines kOnStagedDay = testsupport::Faketime("2026-06-15");

TEST(ReceiveScan, ASecondStagedHeaderEndsTheScan) {
  Site site;
  // Both are valid and not due on this day, so what ends the scan is the second one's presence and
  // not a sending step.
  site.PutStaged("A.HDR", "A.ZIP", "7", 0, 6, 15);
  site.PutStaged("B.HDR", "B.ZIP", "7", 0, 6, 15);
  site.PutSet("C", ".ZIP", RandomBytes(100, 8));
  Files before = site.Snapshot();
  RunResult result = site.Receive(kOnStagedDay);
  EXPECT_EQ(result.status, 0) << result.err;
  // The notice appears once, for A. B ends the scan without a line of its own, and the complete
  // set C is not reached, yet the exit status stays 0.
  EXPECT_EQ(ScanConsole(result), site.Console("FOUND.\r\nSpecial 30k Segment Tranfer Active!\r\n"));
  EXPECT_TRUE(site.Commands().empty());
  EXPECT_EQ(site.Snapshot(), before);
}

TEST(ReceiveScan, ARefusedStagedHeaderIsLeftAloneAndDoesNotCount) {
  struct Case {
    const char* nameLine;
    const char* node;
    const char* fault;
  };
  // The name goes into a path and the node into the command line after -n, so "7 X" would add a
  // word there. In the last case the name is fine but belongs to a header Q.HDR.
  const Case cases[] = {
      {"..\\A.ZIP", "7", "the file name carries a drive or directory"},
      {"C:A.ZIP", "7", "the file name carries a drive or directory"},
      {"A.HDR", "7", "the file name has the extension .HDR"},
      {"A.ZIP", "7 X", "the node is not 1 to 6 letters and digits"},
      {"A.ZIP", "", "the node is not 1 to 6 letters and digits"},
      {"Q.ZIP", "7", "the header is not named after its file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Site site;
    site.PutStaged("A.HDR", c.nameLine, c.node, 0, 1, 1);  // due, were it taken
    // This valid header shows that A was not counted: otherwise M would be the second staged
    // header and would end the scan before Z.
    site.PutStaged("M.HDR", "M.ZIP", "7", 0, 6, 15);
    std::string z = RandomBytes(100, 9);
    site.PutSet("Z", ".ZIP", z);
    Files before = site.Snapshot();
    RunResult result = site.Receive(kOnStagedDay);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ScanConsole(result),
              site.Console("FOUND.\r\nSpecial 30k Segment Tranfer Active!\r\nStaged header "
                           "A.HDR left alone: " +
                           std::string(c.fault) +
                           ".\r\nSpecial 30k Segment Tranfer Active!\r\nFile Name is Z.ZIP\r\n"));
    EXPECT_EQ(site.Commands(), site.JoinCommands("Z", ".ZIP"));
    // Only Z's files change; the refused A.HDR and the accepted M.HDR both stay as written.
    before.erase("Z.HDR");
    before.erase("Z.000");
    before["Z.ZIP"] = z;
    EXPECT_EQ(site.Snapshot(), before);
  }
}

TEST(ReceiveScan, HandsADueStagedHeaderToTheDailyStep) {
  Site site;
  // Dated the day before the run, so the step is due, with part index 1 next. The lower-case name
  // checks that the command still names A.001.
  site.PutStaged("A.HDR", "a.zip", "7", 1, 6, 14);
  // The part lies in the current directory, not in NsvDir, and that is where the command expected
  // below points.
  WriteFile(site.Dir() + "/A.001", std::string(kPart, '1'));
  // The daily step searches for its part; the scan still goes on from its own hit.
  std::string z = RandomBytes(100, 11);
  site.PutSet("Z", ".ZIP", z);
  RunResult result = site.Receive(kOnStagedDay);
  // A search instead of a full comparison: only these two lines are fixed here, not what the daily
  // step prints after them.
  EXPECT_NE(ScanConsole(result).find("Special 30k Segment Tranfer Active!\r\n"
                                     "Sending Next 30k Segment to Node:-> 7\r\n"),
            std::string::npos)
      << result.err;
  // The part of index 1 of A.ZIP, in the current directory, goes to node 7.
  std::string cwd = DosPath(site.Dir());
  // The program is expected to give the path in upper case. The cast to unsigned char is needed
  // because toupper is undefined for negative values.
  for (char& ch : cwd) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  Lines commands = site.Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0], "/c Recvzip -n7 " + cwd + "\\A.001>NUL");
  Lines join = site.JoinCommands("Z", ".ZIP");
  // Guards the next check: stepping back three from the end is valid only with at least three
  // commands.
  ASSERT_GE(commands.size(), join.size());
  // Only the first command and the last three are fixed, so the daily step may run others in
  // between.
  EXPECT_EQ(Lines(commands.end() - 3, commands.end()), join);
  EXPECT_EQ(ReadFile(site.Nsv() + "/Z.ZIP"), z);
}

TEST(ReceiveScan, ASentFileWhoseHeaderArrivesFirstIsJoinedWhenItsPartsFollow) {
  testsupport::Network network;
  network.AddNode(1);
  network.AddNode(2);
  std::string bytes = RandomBytes(70000, 10);
  WriteFile(network.NodeDir(1) + "/BIG.ZIP", bytes);
  // Here header and parts come from a real send, so the test also holds the sending and receiving
  // sides to the same format.
  RunResult sent = network.Parlowen(1, {"-s", "2", "BIG.ZIP"});
  ASSERT_EQ(sent.status, 0) << sent.err;

  // Only the header goes across at first, which puts node 2 in the state of a transfer whose parts
  // are still under way.
  ASSERT_EQ(network.Deliver({"--only", "*.HDR"}).status, 0);
  RunResult early = network.Parlowen(2, {"-r"});
  EXPECT_EQ(early.status, 0) << early.err;
  EXPECT_NE(early.err.find("Waiting for parts of BIG.ZIP: 0 of 3 here.\r\n"), std::string::npos)
      << early.err;
  // Waiting must not use up the header, since the later run needs it to recognize the parts.
  EXPECT_EQ(ListDir(network.NsvDir(2)), (Lines{"BIG.HDR"}));

  ASSERT_EQ(network.Deliver({"--reverse"}).status, 0);
  RunResult joined = network.Parlowen(2, {"-r"});
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(ListDir(network.NsvDir(2)), (Lines{"BIG.ZIP"}));
  EXPECT_EQ(ReadFile(network.NsvDir(2) + "/BIG.ZIP"), bytes);
}

}  // namespace
