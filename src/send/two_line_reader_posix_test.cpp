// A destination that follows the two-line layout of the rejoin header joins what Parlowen sends,
// byte for byte: the check lines after the header's two lines are never read by such a
// receiver. And Parlowen's own -r still joins a header of the two lines alone from such a peer.
// Every transfer goes over the simulated network from node 1 (or the peer, node 3) to node 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/staged_network.h"

namespace {

using namespace stagedtest;
using testsupport::ListDir;

constexpr char kDay[] = "2026-04-01";
constexpr size_t kPart = 30720;
constexpr int kPeer = 3;

// What a receiver that follows the two-line layout reads of a header: line 1 as text up to its
// CR (or the end), the CR and one LF after it skipped; then a number, skipping every character
// of code 32 or below before it and ending at the next such character. Nothing more is read.
struct TwoLines {
  std::string name;
  long size = -1;  // -1: line 2 is no number
};

TwoLines ReadTwoLines(const std::string& header) {
  TwoLines read;
  size_t at = 0;
  while (at < header.size() && header[at] != '\r') read.name += header[at++];
  read.name = read.name.substr(0, 79);
  if (at < header.size()) ++at;  // the CR
  if (at < header.size() && header[at] == '\n') ++at;
  while (at < header.size() && static_cast<unsigned char>(header[at]) <= 32) ++at;
  std::string digits;
  while (at < header.size() && static_cast<unsigned char>(header[at]) > 32) digits += header[at++];
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) {
    read.size = std::stol(digits);
  }
  return read;
}

// Such a receiver's join: the files NAME.0?? of its inbound, in the order of their names, copied
// one after the other. Gives the joined bytes, or a note when the parts are not the size's.
std::string JoinAsATwoLineReader(const std::string& inbound, const std::string& headerName) {
  const TwoLines header = ReadTwoLines(ReadFile(inbound + "/" + headerName));
  const std::string base = header.name.substr(0, header.name.find('.'));
  if (header.size < 0) return "(line 2 is no number)";
  std::string joined;
  size_t parts = 0;
  for (const std::string& name : ListDir(inbound)) {  // sorted
    if (name.size() != base.size() + 4 || name.compare(0, base.size() + 2, base + ".0") != 0) {
      continue;
    }
    joined += ReadFile(inbound + "/" + name);
    ++parts;
  }
  if (parts != (static_cast<size_t>(header.size) + kPart - 1) / kPart) {
    return "(" + std::to_string(parts) + " parts for " + std::to_string(header.size) + " bytes)";
  }
  if (joined.size() != static_cast<size_t>(header.size)) return "(the parts are not the size)";
  return joined;
}

// A staged transfer of the file from its set-up to its last step, one -r a day at the sender.
void StageAndSendEveryStep(StagedNetwork& net, const std::string& file) {
  RunResult setUp = net.Run(StagedNetwork::kSender, {"-p", "2", file}, kDay);
  ASSERT_EQ(setUp.status, 1) << setUp.err;
  std::string day = kDay;
  for (int run = 0;
       run <= 101 && net.StagedHeader(file.substr(0, file.find('.'))) != "(no staged header)";
       ++run) {
    day = AddDays(day, 1);
    RunResult step = net.Receive(day);
    ASSERT_EQ(step.status, 0) << step.err;
  }
  ASSERT_EQ(net.StagedHeader(file.substr(0, file.find('.'))), "(no staged header)");
}

// The peer cuts the file itself and queues a header of the two lines alone and the parts.
void SendAsATwoLinePeer(StagedNetwork& net, const std::string& file, const std::string& bytes) {
  const std::string dir = net.Net().AddNode(kPeer);
  const std::string base = file.substr(0, file.find('.'));
  std::vector<std::string> names = {base + ".HDR"};
  WriteFile(dir + "/" + names[0], CrLf({file, std::to_string(bytes.size())}));
  for (size_t at = 0, n = 0; at < bytes.size(); at += kPart, ++n) {
    names.push_back(base + PartExtension(static_cast<int>(n)));
    WriteFile(dir + "/" + names.back(), bytes.substr(at, kPart));
  }
  for (const std::string& name : names) {
    testsupport::RunOptions options = net.Net().OptionsFor(kPeer);
    RunResult queued =
        testsupport::Run({testsupport::BinDir() + "/recvzip.exe", "-n2", name}, options);
    ASSERT_EQ(queued.status, 0) << queued.err;
  }
}

TEST(TwoLineLayout, EveryTransferJoinsByteForByteWhenOnlyTheTwoLinesAreRead) {
  enum class Sender { kWholeSend, kStagedTransfer, kTwoLinePeer };
  struct Case {
    const char* what;
    Sender sender;
    size_t size;
  };
  const Case cases[] = {
      {"-s of three parts, read by a two-line reader", Sender::kWholeSend, 70000},
      {"-s of one whole part, read by a two-line reader", Sender::kWholeSend, kPart},
      {"-p's last step of three parts, read by a two-line reader", Sender::kStagedTransfer, 70000},
      {"-p's last step of one part, read by a two-line reader", Sender::kStagedTransfer, 10},
      {"a two-line peer's header, joined by -r", Sender::kTwoLinePeer, 70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StagedNetwork net;
    const std::string bytes = testsupport::RandomBytes(c.size, 11);
    if (c.sender == Sender::kTwoLinePeer) {
      SendAsATwoLinePeer(net, "REPORT.ZIP", bytes);
    } else {
      WriteFile(net.SenderDir() + "/REPORT.ZIP", bytes);
    }
    if (c.sender == Sender::kWholeSend) {
      RunResult sent = net.Run(StagedNetwork::kSender, {"-s", "2", "REPORT.ZIP"}, kDay);
      ASSERT_EQ(sent.status, 0) << sent.err;
    }
    if (c.sender == Sender::kStagedTransfer) StageAndSendEveryStep(net, "REPORT.ZIP");
    RunResult delivered = net.Net().Deliver();
    ASSERT_EQ(delivered.status, 0) << delivered.err;
    const std::string inbound = net.DestinationNsv();
    const std::string header = ReadFile(inbound + "/REPORT.HDR");

    if (c.sender == Sender::kTwoLinePeer) {
      ASSERT_EQ(header, CrLf({"REPORT.ZIP", "70000"}));
      RunResult joined = net.Run(StagedNetwork::kDestination, {"-r"}, kDay);
      EXPECT_EQ(joined.status, 0) << joined.err;
      EXPECT_NE(joined.err.find("File Name is REPORT.ZIP\r\n"), std::string::npos) << joined.err;
      EXPECT_EQ(ListDir(inbound), std::vector<std::string>{"REPORT.ZIP"});
      EXPECT_TRUE(ReadFile(inbound + "/REPORT.ZIP") == bytes) << "the joined file differs";
      continue;
    }
    // Parlowen's header has more than the two lines, and the reader sees the two alone.
    EXPECT_TRUE(header.starts_with(CrLf({"REPORT.ZIP", std::to_string(c.size)}) + "CRC32 "))
        << header;
    const TwoLines read = ReadTwoLines(header);
    EXPECT_EQ(read.name, "REPORT.ZIP");
    EXPECT_EQ(read.size, static_cast<long>(c.size));
    EXPECT_TRUE(JoinAsATwoLineReader(inbound, "REPORT.HDR") == bytes)
        << JoinAsATwoLineReader(inbound, "REPORT.HDR").substr(0, 60);
  }
}

}  // namespace
