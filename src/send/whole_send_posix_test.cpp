// The whole-file send on a simulated network: node 1 sends to node 7, which rejoins with -r.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/check_lines.h"
#include "support/network.h"
#include "support/test_support.h"

namespace {

using testsupport::CrLf;
using testsupport::DosPath;
using testsupport::Environment;
using testsupport::Exists;
using testsupport::ListDir;
using testsupport::Network;
using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::Snapshot;
using testsupport::TempDir;
using testsupport::Upper;
using testsupport::WriteFile;

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The console from the send's first line on, after the dispatch's own lines.
std::string SendConsole(const RunResult& result) {
  const size_t at = result.err.find("Reading Recvzip Config...");
  return at == std::string::npos ? result.err : result.err.substr(at);
}

std::vector<std::string> NoticeLines(int parts, const std::string& nameLine) {
  return {
      "Parlowen Version .1 Mail:->",
      "     You Have Recieved in " + std::to_string(parts) + " Part(s) the file " + nameLine + ".",
      "  This file has come over your network from Node:-> Source-Ver.",
      "  Parlowen.EXE must be Installed Properly to Re-Join this File.",
      "  Parlowen Version .1 written by Tarn to run with RECVZIP",
      "  written by Quillfen."};
}

// The files below a directory whose bytes hold the text.
int FilesHolding(const std::string& root, const std::string& text) {
  int count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() &&
        ReadFile(entry.path().string()).find(text) != std::string::npos) {
      ++count;
    }
  }
  return count;
}

class WholeSend : public ::testing::Test {
 protected:
  void SetUp() override {
    sender_ = net_.AddNode(1);
    net_.AddNode(7);
    senderDos_ = Upper(DosPath(sender_));
  }

  testsupport::RunOptions SenderOptions() {
    testsupport::RunOptions options = net_.OptionsFor(1);
    testsupport::RecordCommands(options.env, Log());
    return options;
  }
  RunResult Send(const std::string& fileWord) { return Send(fileWord, SenderOptions()); }
  RunResult Send(const std::string& fileWord, const testsupport::RunOptions& options) {
    return testsupport::Run({"parlowen", "-s", "7", fileWord}, options);
  }
  std::string Log() const { return logDir_ / "commands.log"; }
  std::vector<std::string> Commands() const { return testsupport::RecordedCommands(Log()); }

  // Delivers everything queued and rejoins at node 7; gives node 7's received files.
  std::vector<std::string> DeliverAndReceive() {
    EXPECT_EQ(net_.Deliver().status, 0);
    EXPECT_EQ(net_.Parlowen(7, {"-r"}).status, 0);
    return ListDir(net_.NsvDir(7));
  }

  Network net_;
  TempDir logDir_;
  std::string sender_;
  std::string senderDos_;  // the sender's directory as DirPart holds it, without "\"
};

// The four console lines and the eleven command tails of a three-part send, run from the
// directory of the file, and nothing left behind at either end.
TEST_F(WholeSend, WorkedExampleOfThreeParts) {
  const std::string data = RandomBytes(70000, 7);
  WriteFile(sender_ + "/report.zip", data);
  const auto before = Snapshot(sender_);

  const RunResult result = Send("report.zip");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(SendConsole(result), CrLf({"Reading Recvzip Config...Net Num:-> 0...Done.",
                                       "Sending report.zip to Node 7. Parts:-> 3", "Sending....",
                                       "report.zip has been sent to node 7. Parts:-> 3"}));
  const std::string d = senderDos_;
  EXPECT_EQ(Commands(), (std::vector<std::string>{
                            "/c Recvzip -n7 REPORT.HDR>NUL",
                            "/c Split <SEND.HDR>NUL",
                            "/c Recvzip -n7 " + d + "\\REPORT.000>NUL",
                            "/c Recvzip -n7 " + d + "\\REPORT.001>NUL",
                            "/c Recvzip -n7 " + d + "\\REPORT.002>NUL",
                            "/c Del " + d +
                                "\\REPORT.0?"
                                "?>NUL",
                            "/c Del REPORT.HDR>NUL",
                            "/c Del Send.HDR>NUL",
                            "/c Recvzip -n7 -m Message.KVT <Send.HDR>NUL",
                            "/c Del Send.HDR>NUL",
                            "/c Del Message.KVT>NUL",
                        }));
  EXPECT_EQ(Snapshot(sender_), before) << "the sender keeps only what it had";

  ASSERT_EQ(net_.Deliver().status, 0);
  const std::string nsv = net_.NsvDir(7);
  EXPECT_EQ(ListDir(nsv),
            (std::vector<std::string>{"REPORT.000", "REPORT.001", "REPORT.002", "REPORT.HDR"}));
  // The header's two lines, then the checks of the whole file and of each of its three parts.
  const testsupport::WithIdentity header =
      testsupport::SplitIdentity(ReadFile(nsv + "/REPORT.HDR"));
  EXPECT_EQ(header.rest, testsupport::RejoinHeaderBytes("REPORT.ZIP", data));
  EXPECT_FALSE(header.identity.empty()) << "the transfer's identity comes last";
  EXPECT_EQ(header.from, "1") << "the sender's node number rides with the identity";
  EXPECT_TRUE(ReadFile(nsv + "/REPORT.HDR").starts_with("REPORT.ZIP\r\n70000\r\nCRC32 "));
  EXPECT_EQ(
      ReadFile(nsv + "/REPORT.000") + ReadFile(nsv + "/REPORT.001") + ReadFile(nsv + "/REPORT.002"),
      data);
  EXPECT_EQ(FilesHolding(net_.MailDir(7), CrLf(NoticeLines(3, "REPORT.ZIP"))), 1)
      << "the notice mail arrives with its six lines";

  EXPECT_EQ(net_.Parlowen(7, {"-r"}).status, 0);
  EXPECT_EQ(ListDir(nsv), (std::vector<std::string>{"REPORT.ZIP"}));
  EXPECT_EQ(ReadFile(nsv + "/REPORT.ZIP"), data);
}

struct SizeCase {
  const char* label;
  size_t size;
  int parts;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << c.label;
}

class WholeSendSizes : public WholeSend, public ::testing::WithParamInterface<SizeCase> {};

// The file arrives byte for byte, in as many parts as its size needs.
TEST_P(WholeSendSizes, ArrivesWhole) {
  const SizeCase& c = GetParam();
  const std::string data = RandomBytes(c.size, static_cast<unsigned>(c.size));
  WriteFile(sender_ + "/data.bin", data);
  const auto before = Snapshot(sender_);

  const RunResult result = Send("data.bin");
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string count = std::to_string(c.parts);
  EXPECT_EQ(SendConsole(result),
            CrLf({"Reading Recvzip Config...Net Num:-> 0...Done.",
                  "Sending data.bin to Node 7. Parts:-> " + count,
                  "Sending" + std::string(static_cast<size_t>(c.parts) + 1, '.'),
                  "data.bin has been sent to node 7. Parts:-> " + count}));

  std::vector<std::string> partTails;
  for (const auto& tail : Commands()) {
    if (tail.starts_with("/c Recvzip -n7 " + senderDos_ + "\\DATA.")) partTails.push_back(tail);
  }
  ASSERT_EQ(partTails.size(), static_cast<size_t>(c.parts));
  const int last = c.parts - 1;
  EXPECT_EQ(partTails.back(), "/c Recvzip -n7 " + senderDos_ + "\\DATA." +
                                  (last < 10 ? "00" : "0") + std::to_string(last) + ">NUL");
  EXPECT_EQ(Snapshot(sender_), before);

  EXPECT_EQ(DeliverAndReceive(), (std::vector<std::string>{"DATA.BIN"}));
  EXPECT_TRUE(ReadFile(net_.NsvDir(7) + "/DATA.BIN") == data);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WholeSendSizes,
                         ::testing::Values(SizeCase{"OneByte", 1, 1},
                                           SizeCase{"OneWholePart", 30720, 1},
                                           SizeCase{"OneByteOver", 30721, 2},
                                           SizeCase{"ElevenParts", 10 * 30720 + 1, 11},
                                           SizeCase{"HundredParts", 3072000, 100}),
                         [](const auto& info) { return std::string(info.param.label); });

// A file word in small letters with a relative directory: the console echoes it as typed, the
// commands carry the expanded pieces in capitals; the parts are made beside the file and the
// header, answer and notice files in the current directory.
TEST_F(WholeSend, FileInAnotherDirectoryNamedInSmallLetters) {
  std::filesystem::create_directories(sender_ + "/files");
  const std::string data = RandomBytes(40000, 3);
  WriteFile(sender_ + "/files/arc.zip", data);
  const auto before = Snapshot(sender_);

  const RunResult result = Send("files\\arc.zip");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("\r\nSending files\\arc.zip to Node 7. Parts:-> 2\r\n"),
            std::string::npos);
  EXPECT_NE(result.err.find("\r\nfiles\\arc.zip has been sent to node 7. Parts:-> 2\r\n"),
            std::string::npos);
  const std::string d = senderDos_ + "\\FILES";
  const std::vector<std::string> tails = Commands();
  ASSERT_EQ(tails.size(), 10u);
  EXPECT_EQ(tails[0], "/c Recvzip -n7 ARC.HDR>NUL");
  EXPECT_EQ(tails[2], "/c Recvzip -n7 " + d + "\\ARC.000>NUL");
  EXPECT_EQ(tails[3], "/c Recvzip -n7 " + d + "\\ARC.001>NUL");
  EXPECT_EQ(tails[4], "/c Del " + d +
                          "\\ARC.0?"
                          "?>NUL");
  EXPECT_EQ(tails[5], "/c Del ARC.HDR>NUL");
  EXPECT_EQ(Snapshot(sender_), before);

  ASSERT_EQ(net_.Deliver().status, 0);
  EXPECT_EQ(testsupport::SplitIdentity(ReadFile(net_.NsvDir(7) + "/ARC.HDR")).rest,
            testsupport::RejoinHeaderBytes("ARC.ZIP", data));
  EXPECT_EQ(FilesHolding(net_.MailDir(7), CrLf(NoticeLines(2, "ARC.ZIP"))), 1);
  EXPECT_EQ(net_.Parlowen(7, {"-r"}).status, 0);
  EXPECT_EQ(ReadFile(net_.NsvDir(7) + "/ARC.ZIP"), data);
}

// An absolute path outside the current directory, typed in small letters.
TEST_F(WholeSend, FileGivenByAbsolutePathElsewhere) {
  TempDir elsewhere;
  const std::string data = RandomBytes(30721, 4);
  WriteFile(elsewhere / "notes", data);
  const std::string word = Lower(DosPath(elsewhere / "notes"));

  const RunResult result = Send(word);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> tails = Commands();
  ASSERT_FALSE(tails.empty());
  EXPECT_EQ(tails[0], "/c Recvzip -n7 NOTES.HDR>NUL");
  EXPECT_EQ(tails[3], "/c Recvzip -n7 " + Upper(DosPath(elsewhere.Path())) + "\\NOTES.001>NUL");
  EXPECT_EQ(ListDir(elsewhere.Path()), (std::vector<std::string>{"notes"}));

  EXPECT_EQ(DeliverAndReceive(), (std::vector<std::string>{"NOTES"}));
  EXPECT_EQ(ReadFile(net_.NsvDir(7) + "/NOTES"), data);
  EXPECT_EQ(FilesHolding(net_.MailDir(7), CrLf(NoticeLines(2, "NOTES"))), 1)
      << "a file without extension: the name line is the name alone";
}

// A staged transfer's parts wait beside its file for days; a whole send of another file of the
// same base name would cut its own parts over them and delete them all, so it is refused.
TEST_F(WholeSend, LeavesAStagedTransfersPartsAlone) {
  WriteFile(sender_ + "/report.zip", RandomBytes(70000, 5));
  WriteFile(sender_ + "/report.txt", RandomBytes(40000, 6));
  ASSERT_EQ(net_.Parlowen(1, {"-p", "7", "report.zip"}).status, 1);
  ASSERT_TRUE(Exists(sender_ + "/REPORT.002"));
  const auto staged = Snapshot(sender_);

  const RunResult result = Send("report.txt");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.err.ends_with("Can not send report.txt: part file " + senderDos_ +
                                   "\\REPORT.000 is in the way; move or delete it first.\r\n"))
      << result.err;
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(Snapshot(sender_), staged);
}

// Part files and headers that arrive late or out of order: the destination joins the file only
// once every part is there, and touches nothing before.
class WholeSendLateArrival : public WholeSend {
 protected:
  void SendReport() {
    WriteFile(sender_ + "/report.zip", data_);
    const RunResult result = Send("report.zip");
    ASSERT_EQ(result.status, 0) << result.err;
  }
  void DeliverOnly(const std::vector<std::string>& options) {
    ASSERT_EQ(net_.Deliver(options).status, 0);
  }
  // A receive run at node 7 that finds the file incomplete leaves every arrived file as it is.
  void ReceiveFindsItIncomplete() {
    const auto before = Snapshot(net_.NodeDir(7));
    EXPECT_EQ(net_.Parlowen(7, {"-r"}).status, 0);
    EXPECT_EQ(Snapshot(net_.NodeDir(7)), before);
  }
  void ReceiveJoinsIt() {
    EXPECT_EQ(net_.Parlowen(7, {"-r"}).status, 0);
    EXPECT_EQ(ListDir(net_.NsvDir(7)), (std::vector<std::string>{"REPORT.ZIP"}));
    EXPECT_EQ(ReadFile(net_.NsvDir(7) + "/REPORT.ZIP"), data_);
  }
  const std::string data_ = RandomBytes(70000, 11);
};

TEST_F(WholeSendLateArrival, HeaderDeliveredBeforeItsParts) {
  SendReport();
  DeliverOnly({"--only", "*.HDR"});
  EXPECT_EQ(ListDir(net_.NsvDir(7)), (std::vector<std::string>{"REPORT.HDR"}));
  ReceiveFindsItIncomplete();
  DeliverOnly({});
  ReceiveJoinsIt();
}

TEST_F(WholeSendLateArrival, PartsDeliveredOutOfOrder) {
  SendReport();
  DeliverOnly({"--only", "*.002"});
  DeliverOnly({"--only", "*.HDR"});
  ReceiveFindsItIncomplete();
  DeliverOnly({"--reverse"});
  ReceiveJoinsIt();
}

// A step that fails: the run stops with a clear line and status 1, never reports the file as
// sent, and leaves nothing behind (parts, the local header, Send.HDR, Message.KVT).
struct FailureCase {
  const char* label;
  const char* program;  // Recvzip or Split, placed first on PATH
  const char* script;   // its body; $REAL is the real program
  const char* message;  // the last console lines; <D> is the sender's directory, <C> COMSPEC
  int commands;         // command tails run before the stop
};

std::vector<FailureCase> FailureCases() {
  return {
      {"HeaderSend", "Recvzip", "case \"$*\" in *.HDR) exit 1;; esac\nexec \"$REAL\" \"$@\"\n",
       "Can not send report.zip: the relay tool failed to send REPORT.HDR to node 7."
       "\r\nThe command interpreter COMSPEC=<C> ran the command and ended with exit status 1: "
       "Recvzip's own line above says why; without one, run parlowen-check to see whether it can "
       "run Recvzip.",
       1},
      {"SecondPartSend", "Recvzip", "case \"$*\" in *.001) exit 1;; esac\nexec \"$REAL\" \"$@\"\n",
       "Can not send report.zip: the relay tool failed to send <D>\\REPORT.001 to node 7."
       "\r\nThe command interpreter COMSPEC=<C> ran the command and ended with exit status 1: "
       "Recvzip's own line above says why; without one, run parlowen-check to see whether it can "
       "run Recvzip.",
       4},
      {"NoticeMail", "Recvzip", "case \"$*\" in *-m*) exit 1;; esac\nexec \"$REAL\" \"$@\"\n",
       "Can not mail the notice for report.zip to node 7: the relay tool failed."
       "\r\nThe command interpreter COMSPEC=<C> ran the command and ended with exit status 1: "
       "Recvzip's own line above says why; without one, run parlowen-check to see whether it can "
       "run Recvzip.",
       9},
      {"SplitFails", "Split", "exit 1\n",
       "Can not send report.zip: Split did not make the 3 part file(s) of <D>\\REPORT.ZIP."
       "\r\nThe command interpreter COMSPEC=<C> ran the command and ended with exit status 1: "
       "Split's own line above says why; without one, run parlowen-check to see whether it can run "
       "Split.",
       2},
      {"SplitCutsShort", "Split", "\"$REAL\" \"$@\" || exit 1\ntruncate -s 100 REPORT.002\n",
       "Can not send report.zip: Split did not make the 3 part file(s) of <D>\\REPORT.ZIP.", 2},
      {"SplitLeavesAPartOut", "Split", "\"$REAL\" \"$@\" || exit 1\nrm REPORT.001\n",
       "Can not send report.zip: Split did not make the 3 part file(s) of <D>\\REPORT.ZIP.", 2},
      // A part of the right size that does not hold the file's bytes there.
      {"SplitCutsAPartWrong", "Split",
       "\"$REAL\" \"$@\" || exit 1\nhead -c 30720 /dev/zero > REPORT.001\n",
       "Can not send report.zip: part file <D>\\REPORT.001 that Split made does not hold the "
       "file's bytes (its CRC-32 differs).",
       2},
  };
}

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.label;
}

class WholeSendFailure : public WholeSend, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WholeSendFailure, StopsCleanly) {
  const FailureCase& c = GetParam();
  TempDir fakes;
  const std::string real = testsupport::BinDir() + "/" +
                           (std::string(c.program) == "Split" ? "split.exe" : "recvzip.exe");
  const std::string fake = fakes / (std::string(c.program) + ".EXE");
  WriteFile(fake, "#!/bin/sh\nREAL='" + real + "'\n" + c.script);
  std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  testsupport::RunOptions options = SenderOptions();
  for (auto& entry : options.env) {
    if (entry.starts_with("PATH=")) entry = "PATH=" + fakes.Path() + ":" + entry.substr(5);
  }
  WriteFile(sender_ + "/report.zip", RandomBytes(70000, 9));
  const auto before = Snapshot(sender_);

  const RunResult result = Send("report.zip", options);
  EXPECT_EQ(result.status, 1);
  std::string message = c.message;
  const size_t at = message.find("<D>");
  if (at != std::string::npos) message.replace(at, 3, senderDos_);
  const size_t comspec = message.find("<C>");
  if (comspec != std::string::npos)
    message.replace(comspec, 3,
                    testsupport::SourceDir() + "/tests/support/recording_interpreter.sh");
  EXPECT_TRUE(result.err.ends_with("\r\n" + message + "\r\n")) << result.err;
  EXPECT_EQ(result.err.find("has been sent"), std::string::npos);
  EXPECT_EQ(Commands().size(), static_cast<size_t>(c.commands));
  EXPECT_EQ(Snapshot(sender_), before) << "nothing left behind, the file untouched";
}

INSTANTIATE_TEST_SUITE_P(Steps, WholeSendFailure, ::testing::ValuesIn(FailureCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// No interpreter at all: the fatal stop after the header send, and the local header is gone.
TEST_F(WholeSend, NoInterpreterStopsAfterTheHeaderSend) {
  testsupport::RunOptions options = net_.OptionsFor(1);
  testsupport::UnsetVar(options.env, "COMSPEC");
  WriteFile(sender_ + "/report.zip", RandomBytes(70000, 9));
  const auto before = Snapshot(sender_);

  const RunResult result = Send("report.zip", options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(SendConsole(result), CrLf({"Reading Recvzip Config...Net Num:-> 0...Done.", "",
                                       "Fatal File Not Found Error!"}));
  EXPECT_EQ(Snapshot(sender_), before);
}

// The interpreter vanishes after the parts and the header have gone out and been deleted: the
// fatal stop before the notice is written, with Send.HDR removed and no mail sent.
TEST_F(WholeSend, InterpreterLostBeforeTheNotice) {
  TempDir shell;
  const std::string comspec = shell / "comspec.sh";
  WriteFile(comspec,
            "#!/bin/sh\n"
            "if [ \"$1\" = '/c Del REPORT.HDR>NUL' ]; then rm -f \"$0\"; fi\n"
            "exec '" +
                testsupport::BinDir() + "/doscmd' \"$@\"\n");
  std::filesystem::permissions(comspec, std::filesystem::perms::owner_all);
  testsupport::RunOptions options = net_.OptionsFor(1);
  testsupport::SetVar(options.env, "COMSPEC", comspec);
  WriteFile(sender_ + "/report.zip", RandomBytes(70000, 9));
  const auto before = Snapshot(sender_);

  const RunResult result = Send("report.zip", options);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.err.ends_with("Sending....\r\n\r\nFatal File Not Found Error!\r\n"))
      << result.err;
  EXPECT_EQ(Snapshot(sender_), before);
  ASSERT_EQ(net_.Deliver().status, 0);
  EXPECT_EQ(FilesHolding(net_.MailDir(7), "Parlowen Version .1 Mail:->"), 0);
}

}  // namespace
