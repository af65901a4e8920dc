// The node's directories known by identity: a peer sends node 7 a staged header and a record of
// its own making, REPORT.HDR and REPORT.STG, among the parts REPORT.000 to .002 of a file that
// node 1 is sending node 7. A receive run started in the NSV directory must leave them alone
// however Recvzip.CFG spells that directory: were the forged transfer taken up, node 7 would send
// node 1's parts to the peer, one a day, and delete them.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using testsupport::CrLf;
using testsupport::MakeDirs;
using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::WriteFile;

// Every file below the root with a hash of its bytes.
std::map<std::string, size_t> Listing(const std::string& root) {
  std::map<std::string, size_t> listing;
  for (const auto& [path, bytes] : testsupport::Snapshot(root)) {
    listing[path] = std::hash<std::string>{}(bytes);
  }
  return listing;
}

// A directory bound onto another while the value lives.
class BindMount {
 public:
  BindMount(const std::string& from, const std::string& onto) : onto_(onto) {
    MakeDirs(onto);
    if (mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0) {
      mounted_ = true;
    } else {
      why_ = "mount --bind " + from + " " + onto + " failed: " + std::strerror(errno);
    }
  }
  ~BindMount() {
    if (mounted_) umount2(onto_.c_str(), MNT_DETACH);
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& WhyNot() const { return why_; }

 private:
  std::string onto_;
  bool mounted_ = false;
  std::string why_;
};

TEST(DirectoryIdentity, AForgedStagedTransferIsRefusedHoweverTheNsvDirectoryIsSpelled) {
  testsupport::TempDir root;
  RunResult made = testsupport::Run({"relaynet", "init", root.Path()});
  ASSERT_EQ(made.status, 0) << made.err;
  for (int node : {1, 3, 7}) {
    made = testsupport::Run({"relaynet", "node", root.Path(), std::to_string(node),
                             root / ("n" + std::to_string(node))});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  const std::string nsv = root / "n7/NSV";
  const std::string onC = testsupport::Upper(testsupport::DosPath(nsv)) + "\\";
  BindMount bound(nsv, root / "B");

  struct Case {
    const char* what;
    std::string spelling;  // line 4 of Recvzip.CFG, and the forged record's NsvDir line
  };
  std::vector<Case> cases = {
      {"same spelling", "D:\\N7\\NSV\\"},       {"lower case", "d:\\n7\\nsv\\"},
      {"..", "D:\\N7\\NSV\\..\\NSV\\"},         {".", "D:\\N7\\.\\NSV\\"},
      {"forward slashes", "D:/N7/NSV/"},        {"the C: spelling of the D: path", onC},
      {"doubled backslash", "D:\\N7\\\\NSV\\"}, {"a second drive letter", "E:\\N7\\NSV\\"},
  };
  if (bound.Mounted()) {
    cases.push_back({"a bind mount", "D:\\B\\"});
  } else {
    std::printf("[ SKIPPED  ] the bind-mount spelling: %s\n", bound.WhyNot().c_str());
  }

  // Node 1's file on its way to node 7: three of its parts have arrived.
  for (const char* ext : {".000", ".001", ".002"}) {
    WriteFile(nsv + "/REPORT" + ext, RandomBytes(30720, 7));
  }
  const std::string config = ReadFile(root / "n7/Recvzip.CFG");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.spelling);
    std::vector<std::string> lines;
    for (size_t at = 0; at < config.size();) {
      const size_t end = config.find("\r\n", at);
      lines.push_back(config.substr(at, end - at));
      at = end + 2;
    }
    lines[3] = c.spelling;
    WriteFile(root / "n7/Recvzip.CFG", CrLf(lines));
    WriteFile(nsv + "/REPORT.HDR",
              CrLf({"30k Part Transfer", "REPORT.ZIP", "92160", "0", "3", "1", "1"}));
    WriteFile(nsv + "/REPORT.STG",
              CrLf({"30k Part Transfer Record", "REPORT.ZIP", "92160", "3", c.spelling}));
    const auto before = Listing(root.Path());

    testsupport::RunOptions options;
    options.cwd = nsv;
    testsupport::SetVar(options.env, "PARLOWEN_DRIVES",
                        "C=/;D=" + root.Path() + ";E=" + root.Path());
    testsupport::SetVar(options.env, "RECVZIP", "D:\\N7\\Recvzip.CFG");
    options.prefix = testsupport::Faketime("2026-05-05");
    const RunResult run = testsupport::Run({"parlowen", "-r"}, options);

    EXPECT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_NE(run.err.find("Special 30k Segment Tranfer Active!\r\nStaged header REPORT.HDR left "
                           "alone: no record REPORT.STG in the current directory "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Sending"), std::string::npos) << run.err;
    EXPECT_EQ(Listing(root.Path()), before) << "a file was sent, deleted or changed";
  }
}

}  // namespace
