// A receive run stopped dead at every point of a join (of a file of parts, with or without check
// lines, and of an empty file): before each of its commands, right after each of them, while the
// copy has written only the start of the file, as it notes the join in the lock file and as it
// clears the note, and as it removes the lock file at its end. The next run must finish the join
// (the file it made checks out: the parts and the header go, and "File Name is" is said) or make
// it again from the parts; it never joins twice, and never asks the operator to move a file that
// the stopped join made. A run after that finds nothing.
//
// A header with checks beside part files of another transfer of the same name, beyond its count,
// has those wait under names of their own while it is joined and put back after: a stop at any
// of those renames too ends with the file joined once and the other parts whole under their
// names. So does a run stopped while it sets another transfer's part aside and takes back its own
// from where an earlier header set it aside.
//
// The program is killed by strace at the N-th start of an outside command, truncation of the lock
// file or unlink, and by an interpreter that kills the program once its command has run (or once
// the copy has written its first bytes).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/check_lines.h"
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
using Lines = std::vector<std::string>;

constexpr size_t kPart = 30720;
constexpr char kLockFile[] = ".parlowen-lock";

enum class Stop { kCommandStart, kLockTruncate, kUnlink, kRename, kAfterCommand, kCopyPartway };

struct KillPoint {
  Stop stop;
  int when;  // the N-th call or command
};

std::string Describe(const KillPoint& point) {
  static const char* const kNames[] = {"command start",  "file truncated", "unlink",
                                       "memory renamed", "after command",  "copy part-way"};
  return std::string(kNames[static_cast<int>(point.stop)]) + " #" + std::to_string(point.when);
}

// An interpreter that records each tail and runs it, then kills the program (its parent) after
// command number $PARLOWEN_KILL_AFTER; with $PARLOWEN_KILL_PARTWAY set, the copy writes the first
// 1000 bytes of the parts to the joined file, as an interpreter that writes its target directly
// would have done when it was stopped, and the program is killed.
constexpr char kKillingInterpreter[] =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$1\" >> \"$PARLOWEN_COMMAND_LOG\"\n"
    "n=$(( $(cat \"$PARLOWEN_COMMAND_LOG.count\" 2>/dev/null || echo 0) + 1 ))\n"
    "echo $n > \"$PARLOWEN_COMMAND_LOG.count\"\n"
    "if [ -n \"$PARLOWEN_KILL_PARTWAY\" ] && [ $n = 1 ]; then\n"
    "  head -c 1000 \"$PARLOWEN_NSV_HOST/BIG.000\" > \"$PARLOWEN_NSV_HOST/BIG.ZIP\"\n"
    "  kill -9 $PPID; exit 1\n"
    "fi\n"
    "\"$PARLOWEN_REAL_COMSPEC\" \"$@\"; status=$?\n"
    "[ \"$n\" = \"$PARLOWEN_KILL_AFTER\" ] && kill -9 $PPID\n"
    "exit $status\n";

// The file a node receives: of three parts, with or without check lines in its header, or an
// empty file (a header of size 0, no parts); or of three parts with checks, beside parts .003 and
// .004 of another transfer of its name; or of three parts with checks whose part .001 lies set
// aside (BIG.001.BAD) while another transfer's .001 has its name: the run sets that one aside
// and takes its own back, and the next run joins.
enum class Arrival {
  kTwoLineHeader,
  kCheckedHeader,
  kEmptyFile,
  kCheckedBesideOthers,
  kCheckedWithItsPartAside
};

std::string Describe(Arrival arrival) {
  static const char* const kNames[] = {"two-line header", "header with checks", "empty file",
                                       "header with checks beside another transfer's parts",
                                       "header with checks whose part lies set aside"};
  return kNames[static_cast<int>(arrival)];
}

bool Checked(Arrival arrival) {
  return arrival == Arrival::kCheckedHeader || arrival == Arrival::kCheckedBesideOthers ||
         arrival == Arrival::kCheckedWithItsPartAside;
}

class Node {
 public:
  explicit Node(Arrival arrival) {
    const bool checked = Checked(arrival);
    if (arrival == Arrival::kEmptyFile) bytes_.clear();
    testsupport::MakeDirs(nsv_);
    WriteFile(dir_ / "Recvzip.CFG",
              CrLf({"1", "TESTNET", DosPath(dir_ / "net"), DosPath(nsv_), DosPath(dir_ / "mail")}));
    WriteFile(nsv_ + "/BIG.HDR", checked ? testsupport::RejoinHeaderBytes("BIG.ZIP", bytes_)
                                         : CrLf({"BIG.ZIP", std::to_string(bytes_.size())}));
    for (size_t n = 0; n * kPart < bytes_.size(); ++n) {
      WriteFile(nsv_ + "/BIG.00" + std::to_string(n), bytes_.substr(n * kPart, kPart));
    }
    if (arrival == Arrival::kCheckedBesideOthers) {
      others_ = {{"BIG.003", RandomBytes(kPart, 77)}, {"BIG.004", RandomBytes(1234, 78)}};
      for (const auto& [name, bytes] : others_) WriteFile(nsv_ + "/" + name, bytes);
    }
    if (arrival == Arrival::kCheckedWithItsPartAside) {
      std::filesystem::rename(nsv_ + "/BIG.001", nsv_ + "/BIG.001.BAD");
      const std::string wrong = RandomBytes(kPart, 79);
      WriteFile(nsv_ + "/BIG.001", wrong);
      others_ = {{"BIG.001.BAD2", wrong}};  // where the other transfer's part ends
    }
    WriteFile(interpreter_, kKillingInterpreter);
    std::filesystem::permissions(interpreter_, std::filesystem::perms::owner_all);
  }

  const std::string& Bytes() const { return bytes_; }
  // The other transfer's parts, by the names they have after the join.
  const std::map<std::string, std::string>& Others() const { return others_; }
  bool OthersWhole() const {
    for (const auto& [name, bytes] : others_) {
      if (!Exists(nsv_ + "/" + name) || ReadFile(nsv_ + "/" + name) != bytes) return false;
    }
    return true;
  }
  const std::string& Nsv() const { return nsv_; }

  // A receive run, stopped at the point given (none: a plain run). True when it was stopped.
  bool Receive(const KillPoint* point, RunResult& result) {
    std::filesystem::remove(log_);
    std::filesystem::remove(log_ + ".count");
    testsupport::RunOptions options;
    options.cwd = dir_.Path();
    testsupport::UnsetVar(options.env, "RECVZIP");
    testsupport::UnsetVar(options.env, "WWIV_NET");
    testsupport::RecordCommands(options.env, log_);
    testsupport::SetVar(options.env, "COMSPEC", interpreter_);
    testsupport::SetVar(options.env, "PARLOWEN_NSV_HOST", nsv_);
    const std::string straceLog = dir_ / "strace.log";
    std::filesystem::remove(straceLog);
    if (point != nullptr) {
      std::string calls;
      switch (point->stop) {
        case Stop::kCommandStart:
          calls = "clone,clone3,fork,vfork";
          break;
        case Stop::kLockTruncate:
          calls = "ftruncate";
          break;
        case Stop::kUnlink:
          calls = "unlink,unlinkat";
          break;
        case Stop::kRename:
          calls = "rename,renameat,renameat2";
          break;
        case Stop::kAfterCommand:
          testsupport::SetVar(options.env, "PARLOWEN_KILL_AFTER", std::to_string(point->when));
          break;
        case Stop::kCopyPartway:
          testsupport::SetVar(options.env, "PARLOWEN_KILL_PARTWAY", "1");
          break;
      }
      if (!calls.empty()) {
        options.prefix = {
            "strace",
            "-o",
            straceLog,
            "-e",
            "trace=" + calls,
            "-e",
            "inject=" + calls + ":signal=SIGKILL:when=" + std::to_string(point->when)};
      }
    }
    result = testsupport::Run({"parlowen", "-r"}, options);
    return result.status == 128 + 9 ||
           (Exists(straceLog) &&
            ReadFile(straceLog).find("+++ killed by SIGKILL +++") != std::string::npos);
  }
  Lines Commands() const { return testsupport::RecordedCommands(log_); }

  // The names in NsvDir, the lock file left out.
  Lines Names() const {
    Lines names;
    for (const std::string& name : ListDir(nsv_)) {
      if (name != kLockFile) names.push_back(name);
    }
    return names;
  }
  bool JoinedWhole() const {
    return Exists(nsv_ + "/BIG.ZIP") && ReadFile(nsv_ + "/BIG.ZIP") == bytes_;
  }

 private:
  TempDir dir_;
  std::string nsv_ = dir_ / "in";
  std::string log_ = dir_ / "commands.log";
  std::string interpreter_ = dir_ / "killing.sh";
  std::string bytes_ = RandomBytes(2 * kPart + 5000, 31);
  std::map<std::string, std::string> others_;
};

// The console without the lines of the other transfer's parts, which wait while the file is
// joined and are put back after the scan.
std::string WithoutPutBackLines(const std::string& console) {
  std::string kept;
  for (size_t at = 0; at < console.size();) {
    size_t end = console.find("\r\n", at);
    end = end == std::string::npos ? console.size() : end + 2;
    const std::string line = console.substr(at, end - at);
    if (!line.starts_with("Part BIG.003") && !line.starts_with("Part BIG.004")) kept += line;
    at = end;
  }
  return kept;
}

// What the NSV directory holds after the join: the file, and the other transfer's parts.
Lines AfterTheJoin(const Node& node) {
  Lines names;
  for (const auto& [name, bytes] : node.Others()) names.push_back(name);
  names.push_back("BIG.ZIP");
  return names;
}

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// One join stopped at the point, then the runs after it. True when the point was reached.
bool StopAndRecover(Arrival arrival, const KillPoint& point) {
  Node node(arrival);
  RunResult stopped;
  const bool killed = node.Receive(&point, stopped);
  if (!killed) {
    EXPECT_EQ(stopped.status, 0) << stopped.err;
  }
  // A run stopped while it sorted the parts has the next one finish sorting them, without a join.
  if (arrival == Arrival::kCheckedWithItsPartAside && killed && point.stop == Stop::kRename) {
    RunResult sorting;
    EXPECT_FALSE(node.Receive(nullptr, sorting));
    EXPECT_TRUE(Contains(sorting.err, "matches its check: taken back for BIG.ZIP.")) << sorting.err;
  }
  const bool wholeAlready = node.JoinedWhole();
  const bool headerLeft = Exists(node.Nsv() + "/BIG.HDR");

  RunResult next;
  EXPECT_FALSE(node.Receive(nullptr, next));
  EXPECT_EQ(next.status, 0) << next.err << next.out;
  EXPECT_FALSE(Contains(next.err, "move it away")) << next.err;
  EXPECT_FALSE(Contains(next.err, "failed")) << next.err;
  EXPECT_TRUE(WithoutPutBackLines(next.err).ends_with(
      headerLeft ? "FOUND.\r\nFile Name is BIG.ZIP\r\n" : "NOT FOUND.\r\n"))
      << next.err;
  int copies = 0;
  for (const std::string& tail : node.Commands()) copies += tail.starts_with("/c copy ") ? 1 : 0;
  const bool joinsParts = arrival != Arrival::kEmptyFile && !wholeAlready && headerLeft;
  EXPECT_EQ(copies, joinsParts ? 1 : 0)
      << "the file was whole after the stop: it must not be joined again";
  EXPECT_EQ(node.Names(), AfterTheJoin(node)) << next.err;
  EXPECT_TRUE(node.JoinedWhole()) << "the joined file is not the file sent";
  EXPECT_TRUE(node.OthersWhole()) << "another transfer's part was lost or changed";
  // A join from a header with checks is remembered once, whether the stopped run or the next one
  // wrote it; a header without checks never is.
  const std::string memory = node.Nsv() + "/" + testsupport::kJoinedMemoryName;
  const std::string remembered = Exists(memory) ? ReadFile(memory) : "";
  if (Checked(arrival)) {
    EXPECT_TRUE(remembered.ends_with(" BIG.ZIP\r\n") &&
                remembered.find("\r\n") == remembered.size() - 2)
        << remembered;
  } else {
    EXPECT_EQ(remembered, "");
  }

  RunResult last;
  node.Receive(nullptr, last);
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_TRUE(last.err.ends_with("NOT FOUND.\r\n")) << last.err;
  EXPECT_EQ(ListDir(node.Nsv()), AfterTheJoin(node)) << "the lock file outlives the join";
  return killed;
}

TEST(RejoinCrash, EveryStopPointEndsWithTheFileJoinedOnce) {
  // How often a join reaches each point: three commands (copy, del of the parts, del of the
  // header), the lock file truncated to note the join and to clear the note, the lock file
  // removed at the end, and, for a header with checks, the memory of joined files written (its
  // temporary file emptied, one more truncation) and renamed into place. An empty file is made
  // without a command: one, the del of its header. Beside another transfer's two parts, each is
  // renamed out of the way before the copy and back after the scan: four renames of their own
  // kind (strace counts each kind of call apart, so these four are the points reached; the
  // memory's rename is the checked header's). A run that sorts a header's parts joins nothing:
  // it sets the other transfer's part aside and takes its own back (two renames), and removes the
  // lock file at its end.
  struct Points {
    Stop stop;
    int count;
    int countForAnEmptyFile;
    int countForTwoLines;
    int countBesideOthers;
    int countSorting;
  };
  const Points table[] = {{Stop::kCommandStart, 3, 1, 3, 3, 0},
                          {Stop::kLockTruncate, 3, 2, 2, 3, 0},
                          {Stop::kUnlink, 1, 1, 1, 1, 1},
                          {Stop::kRename, 1, 0, 0, 4, 2},
                          {Stop::kAfterCommand, 3, 1, 3, 3, 0}};
  for (Arrival arrival : {Arrival::kTwoLineHeader, Arrival::kCheckedHeader, Arrival::kEmptyFile,
                          Arrival::kCheckedBesideOthers, Arrival::kCheckedWithItsPartAside}) {
    for (const Points& points : table) {
      const int count = arrival == Arrival::kEmptyFile                 ? points.countForAnEmptyFile
                        : arrival == Arrival::kTwoLineHeader           ? points.countForTwoLines
                        : arrival == Arrival::kCheckedBesideOthers     ? points.countBesideOthers
                        : arrival == Arrival::kCheckedWithItsPartAside ? points.countSorting
                                                                       : points.count;
      // Every point the join reaches, and the first one past its end (a whole run).
      for (int when = 1; when <= count + 1; ++when) {
        const KillPoint point{points.stop, when};
        SCOPED_TRACE(Describe(point) + ", " + Describe(arrival));
        EXPECT_EQ(StopAndRecover(arrival, point), when <= count);
      }
    }
    // Neither an empty file nor a run that only sorts parts copies anything.
    if (arrival == Arrival::kEmptyFile || arrival == Arrival::kCheckedWithItsPartAside) continue;
    const KillPoint partway{Stop::kCopyPartway, 1};
    SCOPED_TRACE(Describe(partway) + ", " + Describe(arrival));
    EXPECT_TRUE(StopAndRecover(arrival, partway));
  }
}

}  // namespace
