// Faults on the way of a transfer, with the real programs on a simulated network: full disks,
// an unreadable NsvDir, read-only and junk part files, a missing interpreter or relay tool, and
// headers cut off. Every run must end with its documented status and message, and nothing may
// be lost: the file to send stays as it was, and the destination never takes a file that is
// not whole for whole. Node 1 sends to node 7.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/io_check.h"
#include "support/network.h"
#include "support/staged_bytes.h"
#include "support/test_support.h"

namespace {

using testsupport::DosPath;
using testsupport::Exists;
using testsupport::ListDir;
using testsupport::Network;
using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::Upper;
using testsupport::WriteFile;

// 300000 bytes: nine parts of 30720 bytes and a last one of 23520.
constexpr size_t kFileSize = 300000;
constexpr int kParts = 10;
constexpr size_t kPage = 4096;

std::string PartName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "BIG.%03d", n);
  return name;
}

// The names in a directory that a directory search sees: not the hidden filler of a small disk.
std::vector<std::string> Visible(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& name : ListDir(dir)) {
    if (!name.starts_with(".")) names.push_back(name);
  }
  return names;
}

// The names in a directory with their sizes (read without reading the files).
std::map<std::string, uintmax_t> Sizes(const std::string& dir) {
  std::map<std::string, uintmax_t> sizes;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (testsupport::IsNodeRecord(entry.path().filename().string())) continue;
    sizes[entry.path().filename().string()] =
        entry.is_regular_file() ? entry.file_size() : static_cast<uintmax_t>(-1);
  }
  return sizes;
}

// True when out is exactly the run-time error line of the error, "Runtime error NNN at
// FFFF:LLLL." and CR LF, and its place lies in the source file below src/ ("files/notice.cpp"):
// FFFF is that file's number in the program's own table, a row of its own.
::testing::AssertionResult IsRuntimeError(const std::string& out, int error,
                                          const std::string& sourceFile) {
  const std::string path = std::string(PARLOWEN_SOURCE_DIR) + "/src/" + sourceFile;
  const std::string fileNumber = std::string(RuntimePlace(path.c_str(), 0).CStr()).substr(0, 4);
  if (fileNumber.ends_with("00")) {
    return ::testing::AssertionFailure() << sourceFile << " has no row of its own: " << fileNumber;
  }
  char head[32];
  std::snprintf(head, sizeof head, "Runtime error %03d at ", error);
  const std::string prefix = head + fileNumber + ":";
  bool ok = out.size() == prefix.size() + 7 && out.starts_with(prefix) && out.ends_with(".\r\n");
  for (size_t i = prefix.size(); ok && i < prefix.size() + 4; ++i) {
    ok = std::strchr("0123456789ABCDEF", out[i]) != nullptr;
  }
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "standard output is \"" << out << "\", not \"" << prefix << "XXXX.\\r\\n\"";
}

// A tmpfs of a few pages mounted on a directory while the value lives.
class SmallDisk {
 public:
  SmallDisk(const std::string& dir, size_t bytes) : dir_(dir) {
    testsupport::MakeDirs(dir);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      why_ = std::string("mount -t tmpfs on ") + dir + " failed: " + std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& WhyNot() const { return why_; }

  // Fills the disk with a hidden file (no directory search sees it) until it is full, then
  // gives back `free` bytes, whole pages.
  void FillLeaving(size_t free) const {
    const std::string filler = dir_ + "/.filler";
    int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(kPage, 'x');
    off_t size = 0;
    while (write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
      size += static_cast<off_t>(block.size());
    }
    ASSERT_EQ(errno, ENOSPC);
    ASSERT_GE(size, static_cast<off_t>(free));
    ASSERT_EQ(ftruncate(fd, size - static_cast<off_t>(free)), 0);
    close(fd);
  }
  // Gives the whole disk back.
  void Empty() const { std::filesystem::remove(dir_ + "/.filler"); }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string why_;
};

bool HaveStrace() {
  return Exists("/usr/bin/strace") || Exists("/bin/strace");
}

// The words that run a program under strace, making every `call` that touches the host path
// fail with the errno (by name, e.g. ENOSPC). Only the program itself is traced, not the
// commands it runs.
std::vector<std::string> Failing(const std::string& call, const std::string& errnoName,
                                 const std::string& hostPath) {
  return {"strace", "-qq",
          "-o",     "/dev/null",
          "-P",     hostPath,
          "-e",     "trace=" + call,
          "-e",     "inject=" + call + ":error=" + errnoName};
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    sender_ = net_.AddNode(1);
    net_.AddNode(7);
    source_ = RandomBytes(kFileSize, 1234);
    WriteFile(sender_ + "/BIG.DAT", source_);
  }

  RunOptions SenderOptions() const { return net_.OptionsFor(1); }
  RunOptions ReceiverOptions() const { return net_.OptionsFor(7); }

  RunResult Send(const RunOptions& options, const std::string& fileWord = "BIG.DAT") const {
    return testsupport::Run({"parlowen", "-s", "7", fileWord}, options);
  }
  RunResult Receive(const RunOptions& options) const {
    return testsupport::Run({"parlowen", "-r"}, options);
  }

  // A whole send from node 1 and its delivery: node 7's NsvDir then holds BIG.HDR and the parts.
  void SendAndDeliver() {
    const RunResult sent = Send(SenderOptions());
    ASSERT_EQ(sent.status, 0) << sent.err << sent.out;
    ASSERT_EQ(net_.Deliver().status, 0);
    ASSERT_EQ(ListDir(Nsv7()).size(), static_cast<size_t>(kParts + 1));
  }

  std::string Nsv7() const { return net_.NsvDir(7); }

  // The file to send is as it was, and no part file lies beside it.
  void ExpectSourceIntact() const {
    EXPECT_TRUE(ReadFile(sender_ + "/BIG.DAT") == source_) << "the file to send changed";
    for (const auto& name : ListDir(sender_)) {
      EXPECT_FALSE(name.starts_with("BIG.0")) << name << " left beside the file to send";
    }
  }

  // Nothing reached node 7.
  void ExpectNothingSent() const {
    EXPECT_EQ(net_.Deliver().status, 0);
    EXPECT_TRUE(ListDir(Nsv7()).empty()) << "files arrived at node 7";
    EXPECT_TRUE(ListDir(net_.MailDir(7)).empty()) << "mail arrived at node 7";
  }

  // A receive run at node 7 joins the file whole and leaves nothing else in its NsvDir.
  void ExpectJoinedWhole() const {
    const RunResult received = Receive(ReceiverOptions());
    EXPECT_EQ(received.status, 0) << received.err << received.out;
    EXPECT_EQ(ListDir(Nsv7()), std::vector<std::string>{"BIG.DAT"}) << received.err;
    if (Exists(Nsv7() + "/BIG.DAT")) {
      EXPECT_TRUE(ReadFile(Nsv7() + "/BIG.DAT") == source_) << "the joined file differs";
    }
  }

  // A receive run at node 7 that must leave its NsvDir exactly as it was: no file joined, no
  // part or header deleted; it ends with the status given (1 for a join that failed). Gives the
  // console.
  std::string ExpectReceiveTouchesNothing(const RunOptions& options,
                                          const std::vector<std::string>& prefix = {},
                                          int status = 0) const {
    const auto before = Sizes(Nsv7());
    RunOptions run = options;
    run.prefix = prefix;
    const RunResult received = Receive(run);
    EXPECT_EQ(received.status, status) << received.err << received.out;
    EXPECT_EQ(received.out, "");
    EXPECT_EQ(Sizes(Nsv7()), before) << received.err;
    return received.err;
  }

  Network net_;
  std::string sender_;
  std::string source_;
};

// ---- Full disks ---------------------------------------------------------------------------

// The send runs in a directory on a small disk of its own; the file to send lies elsewhere.
class FullDiskSend : public Faults {
 protected:
  void SetUp() override {
    Faults::SetUp();
    work_ = sender_ + "/WORK";
    disk_ = std::make_unique<SmallDisk>(work_, 64 * 1024);
    if (!disk_->Mounted()) GTEST_SKIP() << disk_->WhyNot();
  }
  RunOptions WorkOptions() const {
    RunOptions options = SenderOptions();
    options.cwd = work_;
    testsupport::SetVar(options.env, "RECVZIP", DosPath(sender_ + "/Recvzip.CFG"));
    return options;
  }
  std::string FileWord() const { return Upper(DosPath(sender_ + "/BIG.DAT")); }

  // After the disk is given back, a new send goes through: nothing of the refused or stopped run
  // is in its way. The destination joins the file whole, and the work directory is left empty.
  void ExpectRetryArrivesWhole() {
    disk_->Empty();
    const RunResult again = Send(WorkOptions(), FileWord());
    ASSERT_EQ(again.status, 0) << again.err << again.out;
    EXPECT_TRUE(ListDir(work_).empty());
    ASSERT_EQ(net_.Deliver().status, 0);
    ExpectJoinedWhole();
    ExpectSourceIntact();
  }

  std::string work_;
  std::unique_ptr<SmallDisk> disk_;
};

// The current directory has no room for the rejoin header, Send.HDR and Message.KVT (a page
// each): the send is refused before anything is written or sent, with the bytes free and needed.
// (Before, the header went out and the run stopped with Runtime error 101 at the answer file,
// leaving both files in the way of the next send.)
TEST_F(FullDiskSend, NoRoomForTheSmallFilesIsRefusedBeforeAnythingIsSent) {
  for (size_t free : {size_t{0}, kPage, 2 * kPage}) {
    SCOPED_TRACE(free);
    disk_->FillLeaving(free);
    const RunResult result = Send(WorkOptions(), FileWord());
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.ends_with("Can not send " + FileWord() + ": " + Upper(DosPath(work_)) +
                                     "\\ has " + std::to_string(free) +
                                     " bytes free, the rejoin header, Send.HDR and Message.KVT "
                                     "need 12288.\r\n"))
        << result.err;
    EXPECT_TRUE(Visible(work_).empty());
    ExpectSourceIntact();
    ExpectNothingSent();
    disk_->Empty();
  }
  ExpectRetryArrivesWhole();
}

// The parts do not fit beside the file, on a disk of its own: both modes refuse before anything
// is written, with the bytes free and what the parts need in whole pages (the staged set-up's
// record beside them too). Once there is room, the send goes through.
TEST_F(Faults, PartsThatDoNotFitBesideTheFileAreRefused) {
  const std::string small = sender_ + "/SMALL";
  SmallDisk disk(small, 1024 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot();
  WriteFile(small + "/BIG.DAT", source_);
  size_t parts = 0;
  for (int n = 0; n < kParts; ++n) {
    const size_t size = n + 1 < kParts ? 30720 : kFileSize - 30720 * (kParts - 1);
    parts += (size + kPage - 1) / kPage * kPage;
  }
  const size_t free = 64 * kPage;
  ASSERT_LT(free, parts);
  disk.FillLeaving(free);
  struct Case {
    const char* mode;
    std::string need;
  };
  for (const Case& c :
       {Case{"-s", "the parts need " + std::to_string(parts)},
        Case{"-p", "the parts and the record need " + std::to_string(parts + kPage)}}) {
    SCOPED_TRACE(c.mode);
    const RunResult result =
        testsupport::Run({"parlowen", c.mode, "7", "SMALL\\BIG.DAT"}, SenderOptions());
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(result.err.ends_with("Can not send SMALL\\BIG.DAT: " + Upper(DosPath(small)) +
                                     "\\ has " + std::to_string(free) + " bytes free, " + c.need +
                                     ".\r\n"))
        << result.err;
    EXPECT_EQ(Visible(small), std::vector<std::string>{"BIG.DAT"});
    EXPECT_EQ(Visible(sender_),
              (std::vector<std::string>{"BIG.DAT", "MAIL", "NSV", "Recvzip.CFG", "SMALL"}));
    EXPECT_TRUE(ListDir(net_.NsvDir(1)).empty());
    ExpectNothingSent();
  }
  disk.Empty();
  const RunResult sent =
      testsupport::Run({"parlowen", "-s", "7", "SMALL\\BIG.DAT"}, SenderOptions());
  ASSERT_EQ(sent.status, 0) << sent.err << sent.out;
  EXPECT_EQ(Visible(small), std::vector<std::string>{"BIG.DAT"});
  ASSERT_EQ(net_.Deliver().status, 0);
  ExpectJoinedWhole();
}

// The disk fills all the same (another program takes the room meanwhile): the writes to
// Send.HDR fail. The run stops by the I/O-error rule after removing the rejoin header and the
// answer file it made, so the next send runs and the file arrives whole. (Before, both stayed
// and the next send refused them as in the way.)
TEST_F(Faults, ASendStoppedByAFullDiskLeavesNothingInTheWay) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  RunOptions options = SenderOptions();
  options.prefix = Failing("write", "ENOSPC", sender_ + "/Send.HDR");
  const RunResult result = Send(options);
  EXPECT_EQ(result.status, 101) << result.err;
  EXPECT_TRUE(IsRuntimeError(result.out, 101, "files/answer_file.cpp"));
  EXPECT_EQ(Visible(sender_), (std::vector<std::string>{"BIG.DAT", "MAIL", "NSV", "Recvzip.CFG"}));
  ExpectSourceIntact();

  const RunResult again = Send(SenderOptions());
  ASSERT_EQ(again.status, 0) << again.err << again.out;
  ASSERT_EQ(net_.Deliver().status, 0);
  ExpectJoinedWhole();
}

// The notice is written after every part has gone out and the parts and the header are
// deleted, so a small disk cannot be full only then: the disk's own error, ENOSPC, is injected
// into the writes to Message.KVT. The file has gone out whole; only the notice mail is missing.
TEST_F(Faults, FullDiskWhileWritingTheNotice) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  RunOptions options = SenderOptions();
  options.prefix = Failing("write", "ENOSPC", sender_ + "/Message.KVT");
  const RunResult result = Send(options);
  EXPECT_EQ(result.status, 101) << result.err;
  EXPECT_TRUE(IsRuntimeError(result.out, 101, "files/notice.cpp"));
  ExpectSourceIntact();

  ASSERT_EQ(net_.Deliver().status, 0);
  EXPECT_TRUE(ListDir(net_.MailDir(7)).empty()) << "a notice was mailed";
  ExpectJoinedWhole();
}

// ---- Staged transfers ---------------------------------------------------------------------

// A staged transfer of STG.DAT, two parts, from node 1 to node 7: set up on 10 March, parts on
// the 11th and 12th, the rejoin header on the 13th.
class StagedFaults : public Faults {
 protected:
  static constexpr size_t kStagedSize = 40000;

  void SetUp() override {
    Faults::SetUp();
    staged_ = RandomBytes(kStagedSize, 99);
  }

  // Runs parlowen with the words on the date (March, "10") with the options, under their prefix.
  RunResult RunOn(const std::string& day, const std::vector<std::string>& words,
                  RunOptions options) const {
    std::vector<std::string> prefix = testsupport::Faketime("2026-03-" + day);
    prefix.insert(prefix.end(), options.prefix.begin(), options.prefix.end());
    options.prefix = prefix;
    std::vector<std::string> argv = {"parlowen"};
    argv.insert(argv.end(), words.begin(), words.end());
    return testsupport::Run(argv, options);
  }

  std::string StagedHeader() const { return net_.NsvDir(1) + "/STG.HDR"; }

  // The daily runs from the day after the first step to the rejoin header, then the delivery:
  // node 7 joins STG.DAT whole and nothing of the transfer is left at node 1.
  void ExpectTransferCompletes(const std::vector<std::string>& days, const RunOptions& options,
                               const std::string& dir) {
    for (const auto& day : days) {
      const RunResult step = RunOn(day, {"-r"}, options);
      ASSERT_EQ(step.status, 0) << "day " << day << ": " << step.err << step.out;
    }
    EXPECT_FALSE(Exists(StagedHeader()));
    EXPECT_TRUE(ListDir(net_.NsvDir(1)).empty());
    EXPECT_TRUE(ReadFile(dir + "/STG.DAT") == staged_) << "the file to send changed";
    EXPECT_FALSE(Exists(dir + "/STG.000") || Exists(dir + "/STG.001"));
    ASSERT_EQ(net_.Deliver().status, 0);
    const RunResult received = Receive(ReceiverOptions());
    EXPECT_EQ(received.status, 0) << received.err;
    ASSERT_EQ(ListDir(Nsv7()), std::vector<std::string>{"STG.DAT"}) << received.err;
    EXPECT_TRUE(ReadFile(Nsv7() + "/STG.DAT") == staged_) << "the joined file differs";
  }

  std::string staged_;
};

// NsvDir full when the set-up writes the staged header: the run stops before Split, and no
// header is left, not even an empty one that a receive run would take up.
TEST_F(StagedFaults, FullDiskWhileWritingTheStagedHeader) {
  SmallDisk nsv(net_.NsvDir(1), 64 * 1024);
  if (!nsv.Mounted()) GTEST_SKIP() << nsv.WhyNot();
  WriteFile(sender_ + "/STG.DAT", staged_);
  nsv.FillLeaving(0);
  const RunResult result = RunOn("10", {"-p", "7", "STG.DAT"}, SenderOptions());
  EXPECT_EQ(result.status, 101) << result.err;
  EXPECT_TRUE(IsRuntimeError(result.out, 101, "files/staged_header.cpp"));
  EXPECT_TRUE(Visible(net_.NsvDir(1)).empty());
  EXPECT_FALSE(Exists(sender_ + "/Send.HDR")) << "the set-up went on past the header";
  EXPECT_FALSE(Exists(sender_ + "/STG.000"));

  const RunResult nextDay = RunOn("11", {"-r"}, SenderOptions());
  EXPECT_EQ(nextDay.status, 0) << nextDay.err;
  EXPECT_TRUE(nextDay.err.ends_with("Checking For Recieved File(s)...NOT FOUND.\r\n"))
      << nextDay.err;
  ExpectNothingSent();

  nsv.Empty();
  ASSERT_EQ(RunOn("10", {"-p", "7", "STG.DAT"}, SenderOptions()).status, 1);
  ExpectTransferCompletes({"11", "12", "13"}, SenderOptions(), sender_);
}

// The current directory's disk fills all the same when the set-up writes the answer file for
// Split: the run stops before Split and removes what it made (the staged header's temporary file
// in NsvDir and the answer file), so the daily runs find no transfer, and the set-up made again
// goes through. (Before, the temporary header and Send.HDR stayed.)
TEST_F(StagedFaults, FullDiskWhileWritingTheAnswerFile) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  WriteFile(sender_ + "/STG.DAT", staged_);
  RunOptions options = SenderOptions();
  options.prefix = Failing("write", "ENOSPC", sender_ + "/Send.HDR");

  const RunResult result = RunOn("10", {"-p", "7", "STG.DAT"}, options);
  EXPECT_EQ(result.status, 101) << result.err;
  EXPECT_TRUE(IsRuntimeError(result.out, 101, "files/answer_file.cpp"));
  EXPECT_TRUE(Visible(net_.NsvDir(1)).empty());
  EXPECT_EQ(Visible(sender_),
            (std::vector<std::string>{"BIG.DAT", "MAIL", "NSV", "Recvzip.CFG", "STG.DAT"}))
      << "Split ran, or the answer file stayed";

  const RunResult nextDay = RunOn("11", {"-r"}, SenderOptions());
  EXPECT_EQ(nextDay.status, 0) << nextDay.err;
  EXPECT_TRUE(nextDay.err.ends_with("Checking For Recieved File(s)...NOT FOUND.\r\n"))
      << nextDay.err;
  ExpectNothingSent();

  const RunResult again = RunOn("11", {"-p", "7", "STG.DAT"}, SenderOptions());
  ASSERT_EQ(again.status, 1) << again.err << again.out;
  ExpectTransferCompletes({"12", "13", "14"}, SenderOptions(), sender_);
}

// The last two writes of a set-up fail: the record beside the file (its directory full) or the
// rename that puts the staged header in place. The run stops with the error and removes what it
// made, parts included: no transfer is left, and a new set-up goes through.
TEST_F(StagedFaults, RecordOrStagedHeaderThatCannotBePutInPlace) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  struct Case {
    const char* what;
    std::vector<std::string> prefix;
    int error;
  };
  const Case cases[] = {
      {"record on a full disk", Failing("write", "ENOSPC", sender_ + "/STG.$$$"), 101},
      {"staged header not renamed", Failing("rename", "EACCES", net_.NsvDir(1) + "/STG.$$$"), 5},
  };
  WriteFile(sender_ + "/STG.DAT", staged_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions options = SenderOptions();
    options.prefix = c.prefix;
    const RunResult result = RunOn("10", {"-p", "7", "STG.DAT"}, options);
    EXPECT_EQ(result.status, c.error) << result.err;
    EXPECT_TRUE(IsRuntimeError(result.out, c.error, "send/staged_setup.cpp"));
    EXPECT_TRUE(Visible(net_.NsvDir(1)).empty());
    EXPECT_EQ(Visible(sender_),
              (std::vector<std::string>{"BIG.DAT", "MAIL", "NSV", "Recvzip.CFG", "STG.DAT"}));
  }
  ASSERT_EQ(RunOn("10", {"-p", "7", "STG.DAT"}, SenderOptions()).status, 1);
  ExpectTransferCompletes({"11", "12", "13"}, SenderOptions(), sender_);
}

// NsvDir fills up between the set-up and the first step: part 0 goes out, but the header
// cannot record it. The old header stays whole, the part is kept, and once there is room the
// step is taken again and the transfer completes; the part that went out twice does no harm.
TEST_F(StagedFaults, FullDiskWhileTheDailyStepRewritesTheHeader) {
  SmallDisk nsv(net_.NsvDir(1), 64 * 1024);
  if (!nsv.Mounted()) GTEST_SKIP() << nsv.WhyNot();
  WriteFile(sender_ + "/STG.DAT", staged_);
  ASSERT_EQ(RunOn("10", {"-p", "7", "STG.DAT"}, SenderOptions()).status, 1);
  nsv.FillLeaving(0);

  const RunResult step = RunOn("11", {"-r"}, SenderOptions());
  EXPECT_EQ(step.status, 101) << step.err;
  EXPECT_TRUE(IsRuntimeError(step.out, 101, "files/staged_header.cpp"));
  EXPECT_EQ(ReadFile(StagedHeader()),
            testsupport::StagedHeaderBytes("STG.DAT", kStagedSize, 0, "7", 3, 10));
  EXPECT_EQ(Visible(net_.NsvDir(1)), std::vector<std::string>{"STG.HDR"});
  EXPECT_TRUE(Exists(sender_ + "/STG.000")) << "the part went before the header recorded it";

  nsv.Empty();
  ExpectTransferCompletes({"11", "12", "13"}, SenderOptions(), sender_);
}

// No interpreter on the day of a step: the fatal stop, the header and the part as they were;
// the next run with the interpreter back takes the step.
TEST_F(StagedFaults, ComspecMissingOnTheDayOfAStep) {
  WriteFile(sender_ + "/STG.DAT", staged_);
  ASSERT_EQ(RunOn("10", {"-p", "7", "STG.DAT"}, SenderOptions()).status, 1);
  RunOptions noInterpreter = SenderOptions();
  testsupport::UnsetVar(noInterpreter.env, "COMSPEC");
  const RunResult step = RunOn("11", {"-r"}, noInterpreter);
  EXPECT_EQ(step.status, 1) << step.err;
  EXPECT_TRUE(step.err.ends_with("Fatal File Not Found Error!\r\n")) << step.err;
  EXPECT_EQ(ReadFile(StagedHeader()),
            testsupport::StagedHeaderBytes("STG.DAT", kStagedSize, 0, "7", 3, 10));
  EXPECT_TRUE(Exists(sender_ + "/STG.000"));
  ExpectNothingSent();
  ExpectTransferCompletes({"11", "12", "13"}, SenderOptions(), sender_);
}

// A FIFO that no one writes (or a directory) where a run reads a file it did not make: the
// record beside the staged file, the relay configuration, the file to send. Each run says one
// line and ends at once (a run that waited would be stopped by `timeout`, status 124), and so
// does parlowen-status; once the file is back the transfer goes on.
TEST_F(StagedFaults, AFifoInAFilesPlaceHoldsNoRun) {
  WriteFile(sender_ + "/STG.DAT", staged_);
  ASSERT_EQ(RunOn("10", {"-p", "7", "STG.DAT"}, SenderOptions()).status, 1);
  struct Case {
    const char* name;  // in the sender's directory
    bool fifo;         // else a directory
    std::vector<std::string> words;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"STG.STG", true, {"-r"}, 0, "Staged header STG.HDR left alone: no record STG.STG"},
      {"Recvzip.CFG", true, {"-r"}, 1, "Fatal File Not Found Error!"},
      {"SEND.ZIP", true, {"-s", "7", "SEND.ZIP"}, 1, "Can not send SEND.ZIP: file not found."},
      {"SEND.ZIP",
       false,
       {"-s", "7", "SEND.ZIP"},
       1,
       "Can not send SEND.ZIP: it is a directory, not a file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string place = sender_ + "/" + c.name;
    const std::string aside = place + ".aside";
    if (Exists(place)) std::filesystem::rename(place, aside);
    if (c.fifo) {
      ASSERT_EQ(mkfifo(place.c_str(), 0644), 0);
    } else {
      std::filesystem::create_directory(place);
    }
    RunOptions options = SenderOptions();
    options.prefix = {"timeout", "20"};
    const RunResult run = RunOn("11", c.words, options);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    const RunResult status = testsupport::Run(
        {"timeout", "20", testsupport::BinDir() + "/parlowen-status"}, SenderOptions());
    EXPECT_NE(status.status, 124) << "parlowen-status waited";
    std::filesystem::remove(place);
    if (Exists(aside)) std::filesystem::rename(aside, place);
  }
  ExpectTransferCompletes({"11", "12", "13"}, SenderOptions(), sender_);
}

// ---- Unreadable or missing pieces --------------------------------------------------------

// Root may read any directory, so the opening of NsvDir is made to fail with EACCES. The scan
// finds nothing, says so and ends normally; the next run joins the file.
TEST_F(Faults, UnreadableNsvDir) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  SendAndDeliver();
  const std::string console =
      ExpectReceiveTouchesNothing(ReceiverOptions(), Failing("openat", "EACCES", Nsv7()));
  EXPECT_TRUE(console.ends_with("Checking For Recieved File(s)...NOT FOUND.\r\n")) << console;
  ExpectJoinedWhole();
}

// An NsvDir that is a file is no NsvDir: the run says so and ends with status 1, the file
// untouched.
TEST_F(Faults, NsvDirIsAFile) {
  std::filesystem::remove_all(Nsv7());
  WriteFile(Nsv7(), "not a directory");
  const RunResult received = Receive(ReceiverOptions());
  EXPECT_EQ(received.status, 1) << received.err << received.out;
  EXPECT_TRUE(received.err.ends_with("does not exist: check line 4 of block 0 of Recvzip.CFG.\r\n"))
      << received.err;
  EXPECT_EQ(ReadFile(Nsv7()), "not a directory");
}

// A part that arrived read-only is read into the joined file like any other; the interpreter's
// del leaves it, as DOS does, and the file is whole.
TEST_F(Faults, ReadOnlyPartAtTheDestination) {
  SendAndDeliver();
  const std::string part = Nsv7() + "/" + PartName(4);
  ASSERT_EQ(chmod(part.c_str(), 0444), 0);
  const RunResult received = Receive(ReceiverOptions());
  EXPECT_EQ(received.status, 0) << received.err << received.out;
  ASSERT_TRUE(Exists(Nsv7() + "/BIG.DAT")) << received.err;
  EXPECT_TRUE(ReadFile(Nsv7() + "/BIG.DAT") == source_);
  EXPECT_FALSE(Exists(Nsv7() + "/BIG.HDR"));
}

// The read-only part stays after that join, and the next transfer of a file of that name with
// fewer parts would be refused ("Found 4 files BIG.0?? for 3 parts") until the operator removes
// it: the scan names the part it could not delete.
TEST_F(Faults, ReadOnlyPartLeftAfterTheJoinIsNamed) {
  SendAndDeliver();
  const std::string part = Nsv7() + "/" + PartName(4);
  ASSERT_EQ(chmod(part.c_str(), 0444), 0);
  const RunResult received = Receive(ReceiverOptions());
  EXPECT_EQ(received.status, 0) << received.err;
  ASSERT_TRUE(Exists(part));
  EXPECT_NE(received.err.find(PartName(4)), std::string::npos)
      << "the part left in NsvDir is not named:\n"
      << received.err;
}

// A read-only part file beside the file to send would be written over by Split and deleted
// after the send: the send refuses before anything is written, and leaves it as it was.
TEST_F(Faults, ReadOnlyPartBesideTheFileToSend) {
  const std::string part = sender_ + "/" + PartName(3);
  WriteFile(part, "someone else's part");
  ASSERT_EQ(chmod(part.c_str(), 0444), 0);
  const RunResult result = Send(SenderOptions());
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("Can not send BIG.DAT: part file " + Upper(DosPath(part)) +
                            " is in the way; move or delete it first.\r\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(ReadFile(part), "someone else's part");
  EXPECT_TRUE(ReadFile(sender_ + "/BIG.DAT") == source_);
  EXPECT_EQ(ListDir(sender_),
            (std::vector<std::string>{"BIG.003", "BIG.DAT", "MAIL", "NSV", "Recvzip.CFG"}));
  ExpectNothingSent();
}

// Without COMSPEC no command can run: the send stops at the header with the fatal stop, and
// removes the header it wrote.
TEST_F(Faults, ComspecMissingAtTheSender) {
  RunOptions options = SenderOptions();
  testsupport::UnsetVar(options.env, "COMSPEC");
  const RunResult result = Send(options);
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_TRUE(result.err.ends_with("\r\nFatal File Not Found Error!\r\n")) << result.err;
  ExpectSourceIntact();
  EXPECT_EQ(ListDir(sender_), (std::vector<std::string>{"BIG.DAT", "MAIL", "NSV", "Recvzip.CFG"}));
  ExpectNothingSent();
}

// COMSPEC naming no program at the destination: the copy cannot run, the scan says so, keeps
// the parts and the header, and ends with status 1; with the interpreter back the file is joined.
TEST_F(Faults, ComspecMissingAtTheDestination) {
  SendAndDeliver();
  RunOptions options = ReceiverOptions();
  testsupport::SetVar(options.env, "COMSPEC", "/nonexistent/doscmd");
  const std::string console = ExpectReceiveTouchesNothing(options, {}, 1);
  EXPECT_NE(console.find("Joining BIG.DAT failed: its parts and header are kept.\r\n"),
            std::string::npos)
      << console;
  ExpectJoinedWhole();
}

// The relay tool is not on PATH: the interpreter cannot find it for the header, and the send
// stops with a clear line, removing what it wrote. PATH is an empty directory of the test's own,
// so no relay tool the machine has installed can answer.
TEST_F(Faults, RelayToolMissingFromPath) {
  RunOptions options = SenderOptions();
  const testsupport::TempDir emptyPath;
  testsupport::SetVar(options.env, "PATH", emptyPath.Path());
  const RunResult result = Send(options);
  EXPECT_EQ(result.status, 1) << result.err;
  // The interpreter ran and could not find the relay tool: the line after the refusal says
  // which interpreter ran the command and how it ended.
  EXPECT_NE(result.err.find(
                "Can not send BIG.DAT: the relay tool failed to send BIG.HDR to node 7.\r\n"
                "The command interpreter COMSPEC=" +
                testsupport::BinDir() + "/doscmd ran the command and ended with exit status "),
            std::string::npos)
      << result.err;
  ExpectSourceIntact();
  EXPECT_EQ(ListDir(sender_), (std::vector<std::string>{"BIG.DAT", "MAIL", "NSV", "Recvzip.CFG"}));
  ExpectNothingSent();
}

// ---- Damaged arrivals --------------------------------------------------------------------

// A header cut off anywhere before the end of its size line announces another file or another
// size: every such header leaves the parts alone and joins nothing. The two lines without only
// their last line end, and nothing after (a peer's header, without check lines), are complete,
// and the file is joined whole.
TEST_F(Faults, HeaderCutOffMidLine) {
  SendAndDeliver();
  const std::string header = Nsv7() + "/BIG.HDR";
  const std::string twoLines = "BIG.DAT\r\n300000\r\n";
  ASSERT_TRUE(ReadFile(header).starts_with(twoLines + "CRC32 ")) << ReadFile(header);
  const size_t complete = twoLines.size() - 2;
  for (size_t cut = 0; cut < complete; ++cut) {
    SCOPED_TRACE("header cut to \"" + twoLines.substr(0, cut) + "\"");
    WriteFile(header, twoLines.substr(0, cut));
    const std::string console = ExpectReceiveTouchesNothing(ReceiverOptions());
    EXPECT_NE(console.find("Checking For Recieved File(s)...FOUND.\r\n"), std::string::npos);
  }
  WriteFile(header, twoLines.substr(0, complete));
  ExpectJoinedWhole();
}

struct JunkCase {
  const char* label;
  int part;          // the part name the junk takes
  const char* says;  // what the scan reports
  bool setAside;     // the junk is set aside as BIG.0NN.BAD, out of its part's way
};

void PrintTo(const JunkCase& c, std::ostream* out) {
  *out << c.label;
}

class JunkPart : public Faults, public ::testing::WithParamInterface<JunkCase> {};

// A 100 MB file (sparse) named like a part of the file: in place of a real part, where it does
// not match the part's check and is set aside (unread: its size alone tells), and nothing is
// joined; or beyond the last part, where it is another transfer's part to the header with
// checks: it waits under a name of its own while the file is joined, and is put back whole.
TEST_P(JunkPart, IsNeverJoined) {
  const JunkCase& c = GetParam();
  SendAndDeliver();
  const std::string junk = Nsv7() + "/" + PartName(c.part);
  std::filesystem::remove(junk);
  int fd = open(junk.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 100 * 1024 * 1024), 0);
  close(fd);

  std::string console;
  if (c.setAside) {
    auto expected = Sizes(Nsv7());
    expected.erase(PartName(c.part));
    expected[PartName(c.part) + ".BAD"] = 100 * 1024 * 1024;
    const RunResult received = Receive(ReceiverOptions());
    EXPECT_EQ(received.status, 0) << received.err << received.out;
    EXPECT_EQ(Sizes(Nsv7()), expected) << received.err;
    console = received.err;
    EXPECT_FALSE(Exists(Nsv7() + "/BIG.DAT"));
  } else {
    const RunResult received = Receive(ReceiverOptions());
    EXPECT_EQ(received.status, 0) << received.err << received.out;
    console = received.err;
    const auto sizes = Sizes(Nsv7());
    EXPECT_EQ(sizes.count(PartName(c.part)) == 1 ? sizes.at(PartName(c.part)) : 0,
              100 * 1024 * 1024)
        << received.err;
    EXPECT_EQ(ListDir(Nsv7()), (std::vector<std::string>{PartName(c.part), "BIG.DAT"}));
    EXPECT_TRUE(ReadFile(Nsv7() + "/BIG.DAT") == source_) << "the joined file differs";
  }
  EXPECT_NE(console.find(c.says), std::string::npos) << console;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, JunkPart,
    ::testing::Values(
        JunkCase{"InPlaceOfAPart", 5, "Part BIG.005 does not match its check: set aside as ", true},
        JunkCase{"BeyondTheLastPart", 50,
                 "Part BIG.050 is not one of the 10 parts of BIG.DAT: it waits as ", false}),
    [](const ::testing::TestParamInfo<JunkCase>& info) { return std::string(info.param.label); });

}  // namespace
