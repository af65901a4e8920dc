// A transfer that the network delivers twice (a session cut after the receiver had it whole but
// before the sender had the confirmations): the receiving node remembers the files it joined
// from headers with checks, and removes a second copy of the same transfer instead of joining it
// again, whether the joined file has been taken away or still lies in NsvDir. A transfer is
// known by its identity: a new send of the same bytes is a transfer of its own and is joined.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/check_lines.h"
#include "support/network.h"
#include "support/test_support.h"

namespace {

using testsupport::CrLf;
using testsupport::Exists;
using testsupport::ListDir;
using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::WriteFile;
using Lines = std::vector<std::string>;

constexpr size_t kPart = 30720;
const Lines kOnTheFourthOfMarch = testsupport::Faketime("2026-03-04");
const Lines kOnTheNinthOfMarch = testsupport::Faketime("2026-03-09");

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

int Count(const std::string& text, const std::string& piece) {
  int count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

// Node 1 sends to node 7, which receives.
class Nodes {
 public:
  Nodes() {
    net_.AddNode(1);
    net_.AddNode(7);
  }

  // Node 1 sends the file to node 7 (-s), and the network delivers everything queued; what
  // arrived is kept, for the network to deliver again (Redeliver).
  void Send(const std::string& name, const std::string& bytes) {
    WriteFile(net_.NodeDir(1) + "/" + name, bytes);
    const RunResult sent = net_.Parlowen(1, {"-s", "7", name});
    ASSERT_EQ(sent.status, 0) << sent.err;
    ASSERT_EQ(net_.Deliver().status, 0);
    arrived_.clear();
    for (const std::string& file : ListDir(Nsv())) {
      if (file != name) arrived_.emplace_back(file, ReadFile(Nsv() + "/" + file));
    }
  }
  // The network delivers the last transfer again, those of its files whose names end so.
  void Redeliver(const std::string& ending = "") {
    for (const auto& [file, content] : arrived_) {
      if (file.ends_with(ending)) WriteFile(Nsv() + "/" + file, content);
    }
  }
  RunResult Receive(const Lines& day = kOnTheFourthOfMarch) {
    return net_.Parlowen(7, {"-r"}, day);
  }
  std::string Nsv() const { return net_.NsvDir(7); }
  std::string Memory() const {
    const std::string path = Nsv() + "/" + testsupport::kJoinedMemoryName;
    return Exists(path) ? ReadFile(path) : "";
  }

  testsupport::Network net_;
  const std::string bytes_ = RandomBytes(2 * kPart + 4321, 41);
  std::vector<std::pair<std::string, std::string>> arrived_;
};

class SecondCopy : public ::testing::Test, protected Nodes {};

// "S351.DAT was joined here on 4 March from the same bytes (CRC-32 ...): this second copy ..."
std::string RemovedLine(const std::string& file) {
  return file + " was joined here on 4 March from the same bytes (CRC-32 ";
}

// The second copy is removed whether the joined file was taken away or is still there; either
// way the file joined first is not touched, the memory keeps one line, and a later run finds
// nothing.
class Case : public Nodes {
 public:
  void Run(bool takenAway);
};

TEST(SecondCopyOf, AJoinedTransferIsRemovedNotJoinedAgain) {
  for (const bool takenAway : {true, false}) {
    SCOPED_TRACE(takenAway ? "the joined file taken away" : "the joined file still in NsvDir");
    Case().Run(takenAway);
  }
}

void Case::Run(bool takenAway) {
  {
    Send("S351.DAT", bytes_);
    const RunResult first = Receive();
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(ReadFile(Nsv() + "/S351.DAT"), bytes_);
    const std::string memory = Memory();
    EXPECT_TRUE(memory.starts_with("03 04 " + std::to_string(bytes_.size()) + " ")) << memory;
    EXPECT_TRUE(memory.ends_with(" S351.DAT\r\n")) << memory;
    EXPECT_EQ(Count(memory, "\r\n"), 1) << memory;
    const std::string kept = Nsv() + "/../S351.DAT";
    if (takenAway) std::filesystem::rename(Nsv() + "/S351.DAT", kept);

    Redeliver();
    ASSERT_EQ(ListDir(Nsv()),
              (takenAway ? Lines{"S351.000", "S351.001", "S351.002", "S351.HDR"}
                         : Lines{"S351.000", "S351.001", "S351.002", "S351.DAT", "S351.HDR"}));
    const RunResult second = Receive(kOnTheNinthOfMarch);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(Contains(second.err, "File Name is S351.DAT\r\n" + RemovedLine("S351.DAT")))
        << second.err;
    EXPECT_TRUE(second.err.ends_with("): this second copy of its transfer is removed.\r\n"))
        << second.err;
    EXPECT_FALSE(Contains(second.err, "move it away")) << second.err;
    EXPECT_EQ(ListDir(Nsv()), takenAway ? Lines{} : Lines{"S351.DAT"});
    EXPECT_EQ(ReadFile(takenAway ? kept : Nsv() + "/S351.DAT"), bytes_);
    EXPECT_EQ(Memory(), memory) << "the memory keeps the day of the join, once";

    const RunResult third = Receive();
    EXPECT_TRUE(third.err.ends_with("NOT FOUND.\r\n")) << third.err;
  }
}

// A second delivery of a transfer with an identity is known by its header alone: it goes at
// once, whenever its pieces come, header alone or with its parts, and takes only its own parts.
TEST_F(SecondCopy, ASecondDeliveryGoesAtOnceWithOnlyItsOwnParts) {
  Send("S351.DAT", bytes_);
  ASSERT_EQ(Receive().status, 0);
  std::filesystem::remove(Nsv() + "/S351.DAT");

  // The header alone.
  Redeliver(".HDR");
  const RunResult alone = Receive(kOnTheNinthOfMarch);
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_TRUE(Contains(alone.err, RemovedLine("S351.DAT"))) << alone.err;
  EXPECT_EQ(ListDir(Nsv()), Lines{});

  // The header with one of its parts, beside a part of its name that is not its own.
  Redeliver(".HDR");
  Redeliver(".000");
  const std::string other = RandomBytes(kPart, 42);
  WriteFile(Nsv() + "/S351.001", other);
  const RunResult withParts = Receive(kOnTheNinthOfMarch);
  EXPECT_EQ(withParts.status, 0) << withParts.err;
  EXPECT_TRUE(Contains(withParts.err, RemovedLine("S351.DAT"))) << withParts.err;
  EXPECT_FALSE(Contains(withParts.err, "set aside")) << withParts.err;
  EXPECT_EQ(ListDir(Nsv()), Lines{"S351.001"});
  EXPECT_EQ(ReadFile(Nsv() + "/S351.001"), other);
}

// The memory keys on the identity: only its line, word for word, makes a second delivery; a
// line that differs in the identity, has none ("-" or an earlier version's line) or does not
// hold the layout is no such entry, and the delivery is joined (the memory never makes a file
// wrong, at most it removes a copy of a transfer joined before).
TEST_F(SecondCopy, OnlyTheSameIdentityInTheMemoryMakesASecondDelivery) {
  Send("S351.DAT", bytes_);
  ASSERT_EQ(Receive().status, 0);
  const std::string line = Memory();
  ASSERT_EQ(Count(line, "\r\n"), 1) << line;
  const size_t at = line.find(' ', line.find(' ', line.find(' ', line.find(' ') + 1) + 1) + 1) + 1;
  const std::string identity = line.substr(at, 23);
  const std::string before = line.substr(0, at);
  const std::string after = line.substr(at + 23);
  std::string otherIdentity = identity;
  otherIdentity[22] = otherIdentity[22] == '0' ? '1' : '0';
  std::string smallLetters = identity;
  for (char& c : smallLetters) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    const char* what;
    std::string memory;
    bool removed;
  } cases[] = {
      {"the same identity", line, true},
      {"another identity", before + otherIdentity + after, false},
      {"no identity", before + "-" + after, false},
      {"an earlier version's line", before + after.substr(1), false},
      {"an identity cut short", before + identity.substr(1) + after, false},
      {"an identity in small letters", before + smallLetters + after, identity == smallLetters},
      {"two blanks before the name", before + identity + " " + after, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Nsv() + "/S351.DAT");
    WriteFile(Nsv() + "/" + testsupport::kJoinedMemoryName, c.memory);
    Redeliver();
    const RunResult run = Receive(kOnTheNinthOfMarch);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Contains(run.err, RemovedLine("S351.DAT")), c.removed) << run.err;
    EXPECT_EQ(ListDir(Nsv()), c.removed ? Lines{} : Lines{"S351.DAT"}) << run.err;
    if (!c.removed) {
      EXPECT_EQ(ReadFile(Nsv() + "/S351.DAT"), bytes_);
    }
  }
}

// A header of an earlier version, with check lines but no identity, cannot tell a second copy
// from a new send by itself: it waits for its parts as any other, then goes.
TEST_F(SecondCopy, WithoutAnIdentityASecondCopyWaitsForItsPartsThenGoes) {
  Send("S351.DAT", bytes_);
  for (auto& [file, content] : arrived_) {
    if (file.ends_with(".HDR")) content = testsupport::SplitIdentity(content).rest;
  }
  Redeliver(".HDR");
  ASSERT_EQ(Receive().status, 0);
  std::filesystem::remove(Nsv() + "/S351.DAT");
  Redeliver(".HDR");
  const RunResult early = Receive();
  EXPECT_TRUE(early.err.ends_with("Waiting for parts of S351.DAT: 0 of 3 here.\r\n")) << early.err;
  EXPECT_EQ(ListDir(Nsv()), Lines{"S351.HDR"});
  Redeliver();
  const RunResult whole = Receive();
  EXPECT_TRUE(Contains(whole.err, RemovedLine("S351.DAT"))) << whole.err;
  EXPECT_EQ(ListDir(Nsv()), Lines{});
}

// A deliberate new send of the same bytes is a transfer of its own: joined again, also when the
// file joined first was moved away, and remembered beside the first.
TEST_F(SecondCopy, ANewSendOfTheSameBytesIsJoined) {
  Send("S351.DAT", bytes_);
  ASSERT_EQ(Receive().status, 0);
  std::filesystem::rename(Nsv() + "/S351.DAT", Nsv() + "/../S351.DAT");
  Send("S351.DAT", bytes_);
  const RunResult again = Receive(kOnTheNinthOfMarch);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(again.err.ends_with("File Name is S351.DAT\r\n")) << again.err;
  EXPECT_EQ(ReadFile(Nsv() + "/S351.DAT"), bytes_);
  EXPECT_EQ(Count(Memory(), "\r\n"), 2) << Memory();
}

// Only the same bytes are a second copy: a header without check lines (nothing proves
// sameness), or of the same name with other bytes, is judged as before: joined once the name is
// free, waiting while it is taken.
TEST_F(SecondCopy, OtherBytesOrNoChecksAreNeverTakenForASecondCopy) {
  Send("S351.DAT", bytes_);
  ASSERT_EQ(Receive().status, 0);
  const std::string memory = Memory();

  // A peer's two-line header of the same name and size, and its parts.
  for (size_t n = 0; n * kPart < bytes_.size(); ++n) {
    WriteFile(Nsv() + "/S351.00" + std::to_string(n), bytes_.substr(n * kPart, kPart));
  }
  WriteFile(Nsv() + "/S351.HDR", CrLf({"S351.DAT", std::to_string(bytes_.size())}));
  const RunResult twoLines = Receive();
  EXPECT_TRUE(twoLines.err.ends_with("S351.DAT is already in " +
                                     testsupport::Upper(testsupport::DosPath(Nsv())) +
                                     "\\: move it away; the parts wait.\r\n"))
      << twoLines.err;
  std::filesystem::remove(Nsv() + "/S351.DAT");
  const RunResult joinedAgain = Receive();
  EXPECT_TRUE(joinedAgain.err.ends_with("File Name is S351.DAT\r\n")) << joinedAgain.err;
  EXPECT_EQ(ListDir(Nsv()), Lines{"S351.DAT"});
  EXPECT_EQ(Memory(), memory) << "a join without checks is not remembered";

  // Another file of the same name and size, sent with its checks.
  std::filesystem::remove(Nsv() + "/S351.DAT");
  std::string other = bytes_;
  other[5] = static_cast<char>(other[5] ^ 1);
  Send("S351.DAT", other);
  const RunResult otherFile = Receive();
  EXPECT_FALSE(Contains(otherFile.err, "second copy")) << otherFile.err;
  EXPECT_EQ(ListDir(Nsv()), Lines{"S351.DAT"});
  EXPECT_EQ(ReadFile(Nsv() + "/S351.DAT"), other);
  EXPECT_EQ(Count(Memory(), "\r\n"), 2) << Memory();
}

// The operator deletes the memory (or the file's line): a copy sent anew is joined again.
TEST_F(SecondCopy, AForgottenJoinIsJoinedAgain) {
  Send("S351.DAT", bytes_);
  ASSERT_EQ(Receive().status, 0);
  std::filesystem::remove(Nsv() + "/S351.DAT");
  std::filesystem::remove(Nsv() + "/" + testsupport::kJoinedMemoryName);
  Redeliver();
  const RunResult again = Receive();
  EXPECT_TRUE(again.err.ends_with("File Name is S351.DAT\r\n")) << again.err;
  EXPECT_EQ(ReadFile(Nsv() + "/S351.DAT"), bytes_);
}

}  // namespace
