// Staged transfers among headers that the network delivers: a node acts only on a staged
// transfer it set up itself, an arrival that takes a staged header's place stops that transfer
// without losing its parts, and a set-up never writes over what is already there. Node 1 and
// node 7 on a simulated network; the runs are dated with faketime.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/network.h"
#include "support/staged_bytes.h"
#include "support/test_support.h"

namespace {

using testsupport::CrLf;
using testsupport::Exists;
using testsupport::ListDir;
using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::StagedHeaderBytes;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

int Count(const std::string& text, const std::string& piece) {
  int count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

// Every file below the root with its size and a hash of its bytes: two listings are equal when
// nothing below the root changed, and a difference prints short.
std::map<std::string, std::string> Listing(const std::string& root) {
  std::map<std::string, std::string> listing;
  for (const auto& [path, bytes] : testsupport::Snapshot(root)) {
    listing[path] = std::to_string(bytes.size()) + " bytes, hash " +
                    std::to_string(std::hash<std::string>{}(bytes));
  }
  return listing;
}

// The lines of a staged header that -r, run in the host directory dir, leaves alone.
std::string LeftAlone(const std::string& header, const std::string& dir) {
  return "Special 30k Segment Tranfer Active!\r\nStaged header " + header +
         " left alone: no record " + header.substr(0, header.find('.')) +
         ".STG in the current directory " + testsupport::Upper(testsupport::DosPath(dir)) +
         "\\; run -r in the directory the file was staged from, or it is not this node's.\r\n";
}

// Nodes 1 and 7 of a fresh network.
class TwoNodes {
 public:
  TwoNodes() {
    net_.AddNode(1);
    net_.AddNode(7);
  }

  RunResult At(int node, const Lines& words, const std::string& date) const {
    return net_.Parlowen(node, words, testsupport::Faketime(date));
  }
  std::string Dir(int node) const { return net_.NodeDir(node); }
  std::string Nsv(int node) const { return net_.NsvDir(node); }
  testsupport::Network& Net() { return net_; }

  // A staged transfer of the file, set up at node 7 for node 1.
  void StageAt7(const std::string& name, size_t size, const std::string& date) {
    WriteFile(Dir(7) + "/" + name, RandomBytes(size, 5));
    const RunResult setUp = At(7, {"-p", "1", name}, date);
    ASSERT_EQ(setUp.status, 1) << setUp.err << setUp.out;
    ASSERT_TRUE(setUp.err.ends_with(" *  Normal Program Termination.\r\n")) << setUp.err;
  }

 private:
  testsupport::Network net_;
};

class StagedOwnership : public ::testing::Test, protected TwoNodes {};

// A staged header that arrived from the network, due and well formed, is not this node's: the
// run reports it once and leaves every file of the whole network as it was. Were it taken, the
// final step would delete the node's own LEDGER.000 to LEDGER.099, and a part step would send
// LEDGER.000 to node 1 and delete it. A record that arrived with it proves nothing either, even
// when the run's current directory is the NSV directory, where that record lies.
TEST_F(StagedOwnership, AStagedHeaderFromTheNetworkIsLeftAlone) {
  struct Case {
    const char* what;
    int nextPart;
    bool fromTheNsvDirectory;  // a record arrived too, and -r runs in the NSV directory
  };
  for (const Case& c : {Case{"final step", 1, false}, Case{"part step", 0, false},
                        Case{"record beside it, run there", 0, true}}) {
    SCOPED_TRACE(c.what);
    const std::string work = c.fromTheNsvDirectory ? Nsv(7) : Dir(7);
    for (const char* ext : {".000", ".001", ".005", ".099"}) {
      WriteFile(work + "/LEDGER" + ext, std::string("the operator's own ") + ext);
    }
    WriteFile(Nsv(7) + "/LEDGER.HDR", StagedHeaderBytes("LEDGER.ZIP", 100, c.nextPart, "1", 1, 1));
    if (c.fromTheNsvDirectory) {
      WriteFile(
          Nsv(7) + "/LEDGER.STG",
          testsupport::StagedRecordBytes("LEDGER.ZIP", 100, "1",
                                         testsupport::Upper(testsupport::DosPath(Nsv(7))) + "\\"));
    }
    const auto before = Listing(Net().Root());

    testsupport::RunOptions options = Net().OptionsFor(7);
    options.cwd = work;
    testsupport::SetVar(options.env, "RECVZIP", testsupport::DosPath(Dir(7) + "/Recvzip.CFG"));
    options.prefix = testsupport::Faketime("2026-05-05");
    const RunResult run = testsupport::Run({"parlowen", "-r"}, options);

    EXPECT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(Count(run.err, LeftAlone("LEDGER.HDR", work)), 1) << run.err;
    EXPECT_EQ(run.err.find("Sending"), std::string::npos) << run.err;
    EXPECT_EQ(Listing(Net().Root()), before);
  }
}

// Staged headers from the network, before and after this node's own staged transfer, neither use
// up the run's one staged step nor end the scan: each is reported, the node's transfer moves on
// and a later rejoin header is joined, in the same run and in the next.
TEST_F(StagedOwnership, ForeignStagedHeadersDoNotTakeTheRunsStep) {
  StageAt7("REPORT.ZIP", 40000, "2026-05-01");
  for (const char* base : {"AAA", "BBB", "YYY"}) {
    WriteFile(Nsv(7) + "/" + base + ".HDR",
              StagedHeaderBytes(std::string(base) + ".ZIP", 70000, 0, "1", 1, 1));
  }
  for (int day = 2; day <= 3; ++day) {
    SCOPED_TRACE("day " + std::to_string(day));
    const std::string zzz = RandomBytes(100, static_cast<unsigned>(day));
    WriteFile(Dir(1) + "/ZZZ.ZIP", zzz);
    ASSERT_EQ(At(1, {"-s", "7", "ZZZ.ZIP"}, "2026-05-01").status, 0);
    ASSERT_EQ(Net().Deliver().status, 0);

    const RunResult run = At(7, {"-r"}, "2026-05-0" + std::to_string(day));

    EXPECT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_NE(run.err.find("Checking For Recieved File(s)...FOUND.\r\n" +
                           LeftAlone("AAA.HDR", Dir(7)) + LeftAlone("BBB.HDR", Dir(7)) +
                           "Special 30k Segment Tranfer Active!\r\n"
                           "Sending Next 30k Segment to Node:-> 1\r\n"
                           "Sending..." +
                           LeftAlone("YYY.HDR", Dir(7)) + "File Name is ZZZ.ZIP\r\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadFile(Nsv(7) + "/REPORT.HDR"),
              StagedHeaderBytes("REPORT.ZIP", 40000, day - 1, "1", 5, day));
    EXPECT_EQ(ReadFile(Nsv(7) + "/ZZZ.ZIP"), zzz);
    std::filesystem::remove(Nsv(7) + "/ZZZ.ZIP");
  }
  EXPECT_EQ(ListDir(Nsv(7)), (Lines{"AAA.HDR", "BBB.HDR", "REPORT.HDR", "YYY.HDR"}));
}

// An arrival took the place of the staged header of BIG.ZIP (a mailer that replaces files): a
// rejoin header of another file, or a staged header that is not the one set up here. The run
// says that the transfer has stopped, sends nothing of it and keeps its parts and its record;
// the rejoin header is handled as any arrival.
TEST(StagedOwnershipArrival, AnArrivalInPlaceOfAStagedHeaderStopsTheTransferAndKeepsItsParts) {
  struct Case {
    const char* what;
    std::string header;
    std::string part;  // an arriving part BIG.000 in the NSV directory, or none
  };
  const std::string arc = RandomBytes(500, 9);
  const Case cases[] = {
      {"rejoin header of BIG.ARC", CrLf({"BIG.ARC", "500"}), arc},
      {"staged header of another size", StagedHeaderBytes("BIG.ZIP", 100, 0, "1", 1, 1), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoNodes n;
    n.StageAt7("BIG.ZIP", 70000, "2026-05-01");
    ASSERT_NE(n.At(7, {"-r"}, "2026-05-02").err.find("Sending..."), std::string::npos);
    ASSERT_EQ(n.Net().Deliver().status, 0);
    WriteFile(n.Nsv(7) + "/BIG.HDR", c.header);
    if (!c.part.empty()) WriteFile(n.Nsv(7) + "/BIG.000", c.part);
    const auto keptParts = Listing(n.Dir(7));

    const RunResult run = n.At(7, {"-r"}, "2026-05-03");

    EXPECT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(Count(run.err,
                    "Staged transfer of BIG.ZIP stopped: its header BIG.HDR was replaced by an "
                    "arrival; its parts are kept.\r\n"),
              1)
        << run.err;
    EXPECT_EQ(run.err.find("Sending"), std::string::npos) << run.err;
    EXPECT_EQ(Listing(n.Dir(7)).count("BIG.000"), 0u);
    for (const char* kept : {"BIG.001", "BIG.002", "BIG.STG", "BIG.ZIP"}) {
      ASSERT_EQ(keptParts.count(kept), 1u) << kept;
      EXPECT_EQ(Listing(n.Dir(7))[kept], keptParts.at(kept)) << kept;
    }
    if (c.part.empty()) {
      EXPECT_EQ(ReadFile(n.Nsv(7) + "/BIG.HDR"), c.header);
    } else {
      EXPECT_EQ(ListDir(n.Nsv(7)), Lines{"BIG.ARC"});
      EXPECT_EQ(ReadFile(n.Nsv(7) + "/BIG.ARC"), arc);
    }
    ASSERT_EQ(n.Net().Deliver().status, 0);
    EXPECT_EQ(ListDir(n.Nsv(1)), Lines{"BIG.000"}) << "more than the first part went out";
    if (c.part.empty()) continue;

    // Once the arrival has gone, the file is staged again as the guide says: its old parts are
    // named as in the way, and with them removed the old record is no obstacle.
    const std::string again = "Can not send BIG.ZIP: part file ";
    EXPECT_NE(n.At(7, {"-p", "1", "BIG.ZIP"}, "2026-05-03").err.find(again), std::string::npos);
    for (const char* part : {"BIG.001", "BIG.002"}) std::filesystem::remove(n.Dir(7) + "/" + part);
    const RunResult setUp = n.At(7, {"-p", "1", "BIG.ZIP"}, "2026-05-03");
    EXPECT_TRUE(setUp.err.ends_with(" *  Normal Program Termination.\r\n")) << setUp.err;
    EXPECT_EQ(ReadFile(n.Nsv(7) + "/BIG.HDR"), StagedHeaderBytes("BIG.ZIP", 70000, 0, "1", 5, 3));
  }
}

// A second set-up of a file with the base name of a transfer under way, from another directory
// (so that no part file is in its way), is refused naming the staged header; nothing changes.
TEST_F(StagedOwnership, ASetUpNeverReplacesATransferUnderWay) {
  StageAt7("DATA.ZIP", 40000, "2026-05-01");
  testsupport::MakeDirs(Dir(7) + "/SUB");
  WriteFile(Dir(7) + "/SUB/DATA.ARC", RandomBytes(100, 3));
  const auto before = Listing(Net().Root());

  const RunResult run = At(7, {"-p", "1", "SUB\\DATA.ARC"}, "2026-05-01");

  EXPECT_EQ(run.status, 1) << run.err;
  std::string nsv = ReadFile(Dir(7) + "/Recvzip.CFG");
  for (int line = 1; line < 4; ++line) nsv = nsv.substr(nsv.find("\r\n") + 2);
  nsv = nsv.substr(0, nsv.find("\r\n"));
  EXPECT_TRUE(run.err.ends_with("Can not send SUB\\DATA.ARC: header " + nsv +
                                "DATA.HDR is already in the NSV directory: a transfer of that "
                                "name is under way or waits to be joined.\r\n"))
      << run.err;
  EXPECT_EQ(Listing(Net().Root()), before);
}

}  // namespace
