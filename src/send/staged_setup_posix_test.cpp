// The staged set-up (-p) end to end on a simulated network: what it leaves behind, what it
// refuses, and a split that fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/staged_network.h"

namespace {

using namespace stagedtest;
using testsupport::ListDir;
using testsupport::MakeDirs;

constexpr char kDay[] = "2026-12-21";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(StagedSetup, RecordsTransferCutsFileAndSendsNothing) {
  StagedNetwork net;
  MakeDirs(net.SenderDir() + "/files");
  std::string bytes = testsupport::RandomBytes(70000, 3);
  WriteFile(net.SenderDir() + "/files/report.zip", bytes);

  RunResult run = net.Run(StagedNetwork::kSender, {"-p", "2", "files\\report.zip"}, kDay);

  EXPECT_EQ(run.status, 1) << run.err << run.out;
  EXPECT_TRUE(EndsWith(
      run.err,
      CrLf({"Reading Recvzip Config...Net Num:-> 0...Done.",
            "Creating Special Transfer .HDR File...Done.", "Splitting File(30k Segments)...Done.",
            "Special Transfer Starts after the next Net Connect on Net #0",
            " *  Normal Program Termination."})))
      << run.err;
  EXPECT_EQ(net.StagedHeader("REPORT"), StagedHeaderBytes("REPORT.ZIP", 70000, 0, "2", 12, 21));
  const testsupport::WithIdentity record =
      testsupport::SplitIdentity(ReadFile(net.SenderDir() + "/files/REPORT.STG"));
  EXPECT_EQ(record.rest, StagedRecordWithChecks("REPORT.ZIP", bytes, "2", net.SenderDosNsv()));
  EXPECT_FALSE(record.identity.empty()) << "the transfer's identity comes last";
  EXPECT_EQ(ListDir(net.SenderNsv()), std::vector<std::string>{"REPORT.HDR"});
  // The answer file for Split is deleted once the split is done, directly (no command tail).
  EXPECT_FALSE(Exists(net.SenderDir() + "/Send.HDR"));
  EXPECT_EQ(net.Tails(), std::vector<std::string>{"/c Split <SEND.HDR>NUL"});
  std::string parts;
  for (const char* ext : {".000", ".001", ".002"}) {
    parts += ReadFile(net.SenderDir() + "/files/REPORT" + ext);
  }
  EXPECT_EQ(parts, bytes);

  // Nothing has gone to the destination.
  EXPECT_EQ(net.Net().Deliver().status, 0);
  EXPECT_TRUE(ListDir(net.DestinationNsv()).empty());
}

// A staged transfer never writes Message.KVT (only the whole send's notice has that name), so
// the file of that name in the current directory is carried like any other.
TEST(StagedSetup, CarriesMessageKvtOfTheCurrentDirectory) {
  StagedNetwork net;
  const std::string bytes = net.PutFile("Message.KVT", 100);

  RunResult run = net.Run(StagedNetwork::kSender, {"-p", "2", "message.kvt"}, kDay);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(EndsWith(run.err, " *  Normal Program Termination.\r\n")) << run.err;
  EXPECT_EQ(net.StagedHeader("MESSAGE"), StagedHeaderBytes("MESSAGE.KVT", 100, 0, "2", 12, 21));

  for (const std::string date : {"2026-12-22", "2026-12-23"}) {
    ASSERT_EQ(net.Receive(date).status, 0) << date;
  }
  EXPECT_EQ(ReadFile(net.SenderDir() + "/Message.KVT"), bytes);
  EXPECT_EQ(net.DeliverAndRejoin("2026-12-23").status, 0);
  EXPECT_EQ(ReadFile(net.DestinationNsv() + "/MESSAGE.KVT"), bytes);
}

// The refusals of the send checks hold before anything is written or run.
TEST(StagedSetup, RefusesUnsendableFileBeforeWritingAnything) {
  struct Case {
    const char* what;
    const char* fileWord;
    int size;  // -1: no such file
  };
  for (const Case& c : {Case{"empty file", "EMPTY.ZIP", 0}, Case{"missing file", "NONE.ZIP", -1},
                        Case{"wildcard", "*.ZIP", 100}}) {
    SCOPED_TRACE(c.what);
    StagedNetwork net;
    if (c.size >= 0) net.PutFile(c.fileWord[0] == '*' ? "DATA.ZIP" : c.fileWord, c.size);

    RunResult run = net.Run(StagedNetwork::kSender, {"-p", "2", c.fileWord}, kDay);

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.find("Creating Special Transfer"), std::string::npos) << run.err;
    EXPECT_TRUE(ListDir(net.SenderNsv()).empty());
    EXPECT_FALSE(Exists(net.SenderDir() + "/Send.HDR"));
    EXPECT_TRUE(net.Tails().empty());
  }
}

// A split that fails, or leaves parts missing, sets up no transfer: the staged header it wrote
// and every part are removed, the run says so and ends with status 2. The record of an earlier
// transfer of the file that has ended, which a set-up replaces, stays as it was.
TEST(StagedSetup, FailedSplitRemovesHeaderAndParts) {
  struct Case {
    const char* what;
    const char* splitBody;  // the stand-in for Split; REPORT is the file to cut
    bool endedRecord;       // an ended transfer's record lies beside the file
    bool partCutWrong;      // the line after "FAILED." names part 1 as cut wrong
  };
  const Case cases[] = {
      {"split fails", "exit 1", false, false},
      {"split fails beside an ended transfer's record", "exit 1", true, false},
      {"split stops after part 0", "head -c 30720 REPORT.ZIP > REPORT.000; exit 0", false, false},
      {"split writes a short part",
       "head -c 30720 REPORT.ZIP > REPORT.000; "
       "head -c 100 REPORT.ZIP > REPORT.001; exit 0",
       false, false},
      // Part 1 of the right size, but the file's first bytes in place of its last.
      {"split cuts a part wrong",
       "head -c 30720 REPORT.ZIP > REPORT.000; "
       "head -c 9280 REPORT.ZIP > REPORT.001; exit 0",
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StagedNetwork net;
    net.PutFile("REPORT.ZIP", 40000);
    PutStandIn(net.Net().Root() + "/standin", "SPLIT.EXE", c.splitBody);
    net.PutFirstOnPath(net.Net().Root() + "/standin");
    const std::string record = net.SenderDir() + "/REPORT.STG";
    const std::string ended = StagedRecordBytes("REPORT.ZIP", 100, "3", net.SenderDosNsv());
    if (c.endedRecord) WriteFile(record, ended);

    RunResult run = net.Run(StagedNetwork::kSender, {"-p", "2", "REPORT.ZIP"}, kDay);

    EXPECT_EQ(run.status, 2) << run.err;
    const std::string says =
        c.partCutWrong
            ? "Part file " + net.SenderDosDir() +
                  "REPORT.001 that Split made does not hold the file's bytes (its "
                  "CRC-32 differs): no transfer has been set up."
            : "The file could not be cut into all its parts: no transfer has been set up.";
    // A split whose command failed is followed by the interpreter's part in it.
    const std::string interpreter =
        std::string(c.splitBody) == "exit 1"
            ? "The command interpreter COMSPEC=" + testsupport::SourceDir() +
                  "/tests/support/recording_interpreter.sh ran the command and ended with exit "
                  "status 1: Split's own line above says why; without one, run parlowen-check to "
                  "see whether it can run Split.\r\n"
            : "";
    EXPECT_TRUE(run.err.ends_with("Splitting File(30k Segments)...FAILED.\r\n" + says + "\r\n" +
                                  interpreter))
        << run.err;
    EXPECT_EQ(run.err.find("Normal Program Termination"), std::string::npos) << run.err;
    EXPECT_TRUE(ListDir(net.SenderNsv()).empty());
    EXPECT_FALSE(Exists(net.SenderDir() + "/REPORT.000"));
    EXPECT_FALSE(Exists(net.SenderDir() + "/REPORT.001"));
    if (c.endedRecord) {
      EXPECT_EQ(ReadFile(record), ended);
    } else {
      EXPECT_FALSE(Exists(record));
    }
    EXPECT_EQ(ReadFile(net.SenderDir() + "/REPORT.ZIP").size(), 40000u);
  }
}

// A set-up killed while Split cuts the file leaves the parts cut so far beside the file, Send.HDR
// and the staged header's temporary file in NsvDir. The same -p run again knows them for its own
// (the temporary names this file; every part holds its part of the file's bytes), clears them and
// sets the transfer up with the lines of a first set-up, and the transfer is joined. A part file
// that holds other bytes is someone's: it stays, and the set-up is refused as before.
TEST(StagedSetup, SetUpKilledDuringTheSplitIsSetUpByTheNextRun) {
  struct Case {
    const char* what;
    const char* cut;      // what the stand-in for Split writes before the set-up is killed
    const char* replace;  // a part file written over after the kill, or nullptr
  };
  const Case cases[] = {
      {"killed after part 0", "head -c 30720 REPORT.ZIP > REPORT.000", nullptr},
      {"killed after every part",
       "head -c 30720 REPORT.ZIP > REPORT.000; tail -c +30721 REPORT.ZIP > REPORT.001", nullptr},
      {"a part that is not the file's", "head -c 30720 REPORT.ZIP > REPORT.000", "REPORT.000"},
  };
  // Kills the parlowen that ran the interpreter that runs it, as a kill -9 during the split would.
  const std::string killParlowen =
      "p=$PPID; while [ \"$p\" -gt 1 ]; do read -r _ comm _ up _ < /proc/$p/stat; "
      "if [ \"$comm\" = '(parlowen)' ]; then kill -9 \"$p\"; exit 1; fi; p=$up; done; exit 1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StagedNetwork net;
    const std::string bytes = net.PutFile("REPORT.ZIP", 40000);
    PutStandIn(net.Net().Root() + "/standin", "SPLIT.EXE",
               std::string(c.cut) + "; " + killParlowen);
    net.PutFirstOnPath(net.Net().Root() + "/standin");
    const RunResult killed = net.Run(StagedNetwork::kSender, {"-p", "2", "REPORT.ZIP"}, kDay);
    ASSERT_EQ(killed.err.find("Splitting File(30k Segments)...Done."), std::string::npos)
        << killed.err;
    ASSERT_EQ(ListDir(net.SenderNsv()), (std::vector<std::string>{".parlowen-lock", "REPORT.$$$"}));
    ASSERT_TRUE(Exists(net.SenderDir() + "/REPORT.000"));
    ASSERT_TRUE(Exists(net.SenderDir() + "/Send.HDR"));
    net.PutFirstOnPath("");
    const std::string someones = testsupport::RandomBytes(30720, 9);
    if (c.replace != nullptr) WriteFile(net.SenderDir() + "/" + c.replace, someones);

    const RunResult again = net.Run(StagedNetwork::kSender, {"-p", "2", "REPORT.ZIP"}, kDay);

    if (c.replace != nullptr) {
      EXPECT_EQ(again.status, 1) << again.err;
      EXPECT_NE(again.err.find("REPORT.000 is in the way"), std::string::npos) << again.err;
      EXPECT_EQ(ReadFile(net.SenderDir() + "/" + c.replace), someones);
      EXPECT_TRUE(Exists(net.SenderNsv() + "/REPORT.$$$"));
      continue;
    }
    EXPECT_EQ(again.status, 1) << again.err;
    EXPECT_TRUE(EndsWith(
        again.err,
        CrLf({"Reading Recvzip Config...Net Num:-> 0...Done.",
              "Creating Special Transfer .HDR File...Done.", "Splitting File(30k Segments)...Done.",
              "Special Transfer Starts after the next Net Connect on Net #0",
              " *  Normal Program Termination."})))
        << again.err;
    EXPECT_EQ(ListDir(net.SenderNsv()), std::vector<std::string>{"REPORT.HDR"});
    EXPECT_FALSE(Exists(net.SenderDir() + "/Send.HDR"));
    for (const std::string date : {"2026-12-22", "2026-12-23", "2026-12-24"}) {
      ASSERT_EQ(net.Receive(date).status, 0) << date;
    }
    EXPECT_EQ(net.DeliverAndRejoin("2026-12-24").status, 0);
    EXPECT_EQ(ReadFile(net.DestinationNsv() + "/REPORT.ZIP"), bytes);
    EXPECT_FALSE(Exists(net.SenderDir() + "/REPORT.000"));
    EXPECT_FALSE(Exists(net.SenderDir() + "/REPORT.STG"));
  }
}

}  // namespace
