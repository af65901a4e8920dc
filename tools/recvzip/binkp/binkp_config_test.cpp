// BINKP.CFG: what it gives, and every line it refuses, named by file and line.
#include "recvzip/binkp/binkp_config.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace ts = testsupport;

namespace {

// Runs ReadBinkpConfig on real files: each test has a temporary directory, and Read writes the
// given text there as BINKP.CFG before parsing it. One test checks the values of an accepted file,
// the other that each refused text yields a message with the right place and reason. The config is
// shared by all the reads of a test, so a read may start from what a refused one left behind.
class BinkpConfigFile : public ::testing::Test {
 protected:
  bool Read(const std::string& text, BinkpConfig& config, Joined& error) {
    ts::WriteFile(dir_ / "BINKP.CFG", text);
    // Named so that it lives until the read has returned.
    ts::InDirectory here(dir_.Path());
    return ReadBinkpConfig(Joined((ts::DosPath(dir_.Path()) + "\\").c_str()), config, error);
  }

  ts::TempDir dir_;
  BinkpConfig config_;
};

// One accepted text mixes both line endings, a leading tab, doubled blanks, a line of blanks only
// and indented comments.
TEST_F(BinkpConfigFile, ReadsAddressOutboundAndNodes) {
  Joined error;
  // The outbound as binkd's configuration names it: a host path (here the test's directory).
  ASSERT_TRUE(Read("# this node\r\n\r\naddress 2:5020/1024\r\n\toutbound  " + dir_.Path() +
                       "/\nnode 7 2:5020/7\nnode 12 1:1/2.3\n   \n#node 9 1:1/9\n"
                       "  # an indented comment\n\t#node 10 1:1/10\nnode 13 4095:1/13\n",
                   config_, error))
      << error.CStr();
  EXPECT_EQ(FtnAddressText(config_.Self), "2:5020/1024");
  // The path was written with a closing slash, which must not survive as a backslash.
  EXPECT_EQ(std::string(config_.Outbound.CStr()), ts::DosPath(dir_.Path()));
  // Nodes 7, 12 and 13 count; 9 and 10 stand in comments. Node 13 lies in 4095, the highest zone
  // accepted.
  ASSERT_EQ(config_.RouteCount, 3);
  FtnAddress address;
  ASSERT_TRUE(RouteFor(config_, 12, address));
  EXPECT_EQ(FtnAddressText(address), "1:1/2.3");
  EXPECT_FALSE(RouteFor(config_, 9, address));
}

TEST_F(BinkpConfigFile, RefusesAnyOtherLineNamingFileAndLine) {
  const std::string head = "address 1:1/1\noutbound " + dir_.Path() + "\n";
  struct Case {
    std::string text;
    int line;
    const char* why;
  };
  const Case cases[] = {
      {head + "inbound /tmp\n", 3, "not an address, outbound or node line"},
      {head + "node 7\n", 3, "not an address, outbound or node line"},
      {head + "node 7 1:1/7 extra\n", 3, "not an address, outbound or node line"},
      {head + "address 1:1/2\n", 3, "not an address, outbound or node line"},
      {head + "outbound " + dir_.Path() + "\n", 3, "not an address, outbound or node line"},
      {"address 1:1\n", 1, "is not an address"},
      {"address 0:1/1\n", 1, "is not an address"},
      {"address 1:1/1.x\n", 1, "is not an address"},
      {"address 1:70000/1\n", 1, "is not an address"},
      {"address 1:1/1 \noutbound relative/outb\n", 2, "is no absolute host path on a drive"},
      {head + "node 0 1:1/7\n", 3, "is not 1 to 65535"},
      {head + "node seven 1:1/7\n", 3, "is not 1 to 65535"},
      {head + "node 7 1:1/7\nnode 7 1:1/8\n", 4, "given a second time"},
      {head + "node 7 1/7\n", 3, "is not an address"},
      {"address 4096:1/1\n", 1, "the zone of 4096:1/1 is above 4095"},
      {head + "node 7 4097:1/7\n", 3, "the zone of 4097:1/7 is above 4095"},
      {head + "node 7 65535:1/7\n", 3, "the zone of 65535:1/7 is above 4095"},
      {head + std::string(300, 'x') + "\n", 3, "longer than 254 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Joined error;
    EXPECT_FALSE(Read(c.text, config_, error));
    const std::string expected =
        ts::DosPath(dir_.Path()) + "\\BINKP.CFG, line " + std::to_string(c.line) + ": ";
    EXPECT_NE(std::string(error.CStr()).find(expected), std::string::npos) << error.CStr();
    EXPECT_NE(std::string(error.CStr()).find(c.why), std::string::npos) << error.CStr();
  }
  // What is missing belongs to no single line, so these messages carry no line number. The second
  // text is spelt as a std::string because the braced list needs elements of one type.
  for (const std::string& text :
       {"outbound " + dir_.Path() + "\n", std::string("address 1:1/1\n# no outbound\n")}) {
    Joined error;
    EXPECT_FALSE(Read(text, config_, error));
    EXPECT_NE(std::string(error.CStr()).find("BINKP.CFG has no "), std::string::npos)
        << error.CStr();
  }
}

}  // namespace
