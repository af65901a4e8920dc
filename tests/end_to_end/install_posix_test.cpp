// Installing and following the operator's guide: "cmake --install" into a fresh prefix, then the
// README's own commands, word for word, in a new shell with nothing but a home directory.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace testsupport;

// The shell block that follows the marker line "<!-- guide:NAME -->" in README.md: the lines
// between its opening "```sh" and its closing "```".
std::string GuideBlock(const std::string& name) {
  const std::string readme = ReadFile(SourceDir() + "/README.md");
  const std::string marker = "<!-- guide:" + name + " -->\n```sh\n";
  size_t start = readme.find(marker);
  if (start == std::string::npos) return "";
  start += marker.size();
  size_t end = readme.find("\n```\n", start);
  if (end == std::string::npos) return "";
  return readme.substr(start, end - start + 1);
}

// The build under test: the directory above its bin/.
std::string BuildDir() {
  const std::string bin = BinDir();
  return bin.substr(0, bin.rfind('/'));
}

// A new shell: bash reading no start-up files, with only HOME, a plain PATH and (for the
// sanitizer build) the sanitizer options that libfaketime and the tests need elsewhere too.
RunResult NewShell(const std::string& home, const std::string& cwd, const std::string& script,
                   const std::string& path = "/usr/local/bin:/usr/bin:/bin") {
  RunOptions options;
  options.cwd = cwd;
  options.env = {"HOME=" + home, "PATH=" + path, "TZ=UTC"};
  if (Sanitized()) options.env.push_back("ASAN_OPTIONS=detect_leaks=0");
  return Run({"/bin/bash", "--noprofile", "--norc", "-e", "-u", "-o", "pipefail", "-c", script},
             options);
}

class Installed : public ::testing::Test {
 protected:
  // Runs the README's install block from a directory in which "build" is the build under test.
  void SetUp() override {
    const std::string install = GuideBlock("install");
    ASSERT_NE(install, "") << "README.md has no install block";
    const std::string source = home_ / "source";
    MakeDirs(source);
    std::filesystem::create_directory_symlink(BuildDir(), source + "/build");
    RunResult installed = NewShell(home_.Path(), source, install);
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  }

  std::string Prefix() const { return home_ / "parlowen"; }

  TempDir home_;
};

// Every program installed has its manual page; the guide is in the documentation folder.
TEST_F(Installed, ProgramsManualPagesAndGuideUnderThePrefix) {
  const std::vector<std::string> programs = ListDir(Prefix() + "/bin");
  EXPECT_EQ(programs,
            (std::vector<std::string>{"doscmd", "parlowen", "parlowen-binkd-hook",
                                      "parlowen-status", "recvzip.exe", "relaynet", "split.exe"}));
  for (const std::string& program : programs) {
    std::string title = Upper(program);
    EXPECT_EQ(
        ReadFile(Prefix() + "/share/man/man1/" + program + ".1").rfind(".TH " + title + " 1 ", 0),
        0u)
        << program;
  }
  EXPECT_EQ(ReadFile(Prefix() + "/share/doc/parlowen/README.md"),
            ReadFile(SourceDir() + "/README.md"));
  EXPECT_TRUE(Exists(Prefix() + "/share/parlowen/systemd/parlowen-daily.timer"));
}

// The EXAMPLES of parlowen(1), as the page shows them, in a new shell with the installed
// programs on the PATH.
TEST_F(Installed, TheManualPagesExampleRunsAsShown) {
  RunResult rendered =
      testsupport::Run({"/usr/bin/groff", "-man", "-Tascii", "-P-c", "-P-b", "-P-u", "-rLL=2000n",
                        "-rHY=0", Prefix() + "/share/man/man1/parlowen.1"});
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  const size_t section = rendered.out.find("\nEXAMPLES\n");
  ASSERT_NE(section, std::string::npos);
  // The block of lines that begin with "export COMSPEC=" and end before the next empty line.
  const size_t start = rendered.out.find("export COMSPEC=", section);
  const size_t end = rendered.out.find("\n\n", start);
  ASSERT_NE(start, std::string::npos);
  std::string script;
  for (size_t at = start; at < end;) {
    size_t lineEnd = rendered.out.find('\n', at);
    if (lineEnd > end) lineEnd = end;
    std::string line = rendered.out.substr(at, lineEnd - at);
    line.erase(0, line.find_first_not_of(' '));
    script += line + "\n";
    at = lineEnd + 1;
  }
  RunResult ran =
      NewShell(home_.Path(), home_.Path(), "export PATH=\"" + Prefix() + "/bin:$PATH\"\n" + script);
  EXPECT_EQ(ran.status, 0) << script << ran.out << ran.err;
  EXPECT_NE(ran.err.find("File Name is REPORT.ZIP\r\n"), std::string::npos) << ran.err;
}

// The walkthrough sends a file from node 1 and joins it at node 7; then node 7's hook script,
// as the guide gives it, joins a second file after the next delivery.
TEST_F(Installed, TheGuideLeadsToASendAndAReceive) {
  const std::string walkthrough = GuideBlock("walkthrough");
  ASSERT_NE(walkthrough, "") << "README.md has no walkthrough block";
  RunResult walked = NewShell(home_.Path(), home_.Path(), walkthrough);
  ASSERT_EQ(walked.status, 0) << walked.out << walked.err;
  EXPECT_NE(walked.out.find("REPORT.ZIP arrived whole"), std::string::npos) << walked.out;
  EXPECT_NE(walked.err.find("REPORT.ZIP has been sent to node 7. Parts:-> 4\r\n"),
            std::string::npos)
      << walked.err;
  EXPECT_NE(walked.err.find("File Name is REPORT.ZIP\r\n"), std::string::npos) << walked.err;

  const std::string hook = GuideBlock("hook");
  ASSERT_NE(hook, "") << "README.md has no hook block";
  const std::string bbs = home_ / "bbs";
  WriteFile(bbs + "/after-connect", hook);
  const std::string data = RandomBytes(40000, 9);
  WriteFile(bbs + "/n1/NEWS.TXT", data);
  // The second send in the guide's environment: the walkthrough's exports, then one command.
  const std::string exports = walkthrough.substr(0, walkthrough.find("mkdir"));
  RunResult sent = NewShell(home_.Path(), bbs + "/n1",
                            exports +
                                "RECVZIP='D:\\N1\\Recvzip.CFG' parlowen -s 7 NEWS.TXT\n"
                                "relaynet deliver ~/bbs/net\n");
  ASSERT_EQ(sent.status, 0) << sent.out << sent.err;
  RunResult hooked = NewShell(home_.Path(), home_.Path(), "sh ~/bbs/after-connect\n");
  ASSERT_EQ(hooked.status, 0) << hooked.out << hooked.err;
  EXPECT_EQ(ReadFile(bbs + "/n7/NSV/NEWS.TXT"), data);
  EXPECT_NE(ReadFile(bbs + "/parlowen-n7.log").find("File Name is NEWS.TXT\r\n"),
            std::string::npos);
}

// The binkd processes started from this home (their environment names it): none should be left.
std::vector<pid_t> BinkdProcessesOf(const std::string& home) {
  std::vector<pid_t> found;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code gone;
    if (std::filesystem::read_symlink(entry.path() / "exe", gone).filename() != "binkd") continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    std::string variable;
    while (std::getline(environ, variable, '\0')) {
      if (variable == "HOME=" + home) found.push_back(static_cast<pid_t>(std::stol(pid)));
    }
  }
  return found;
}

// The practice network over binkd, word for word in a new shell with binkd's directory on PATH:
// the file arrives whole through two real daemons, and none is left running.
TEST_F(Installed, TheBinkpGuideCarriesAFileThroughTwoDaemons) {
  const std::string guide = GuideBlock("binkp");
  ASSERT_NE(guide, "") << "README.md has no binkp block";
  RunOptions options;
  options.cwd = home_.Path();
  options.env = {"HOME=" + home_.Path(), "PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin", "TZ=UTC"};
  if (Sanitized()) options.env.push_back("ASAN_OPTIONS=detect_leaks=0");
  options.prefix = {"timeout", "-k", "5", "120"};
  RunResult walked = testsupport::Run(
      {"/bin/bash", "--noprofile", "--norc", "-e", "-u", "-o", "pipefail", "-c", guide}, options);
  std::vector<pid_t> left = BinkdProcessesOf(home_.Path());
  for (pid_t pid : left) kill(pid, SIGKILL);
  EXPECT_EQ(left, std::vector<pid_t>{});
  ASSERT_EQ(walked.status, 0) << walked.out << walked.err;
  EXPECT_NE(walked.out.find("REPORT.ZIP arrived whole"), std::string::npos) << walked.out;
  EXPECT_NE(ReadFile(home_ / "bbs/n7/hook.log").find(" File Name is REPORT.ZIP\n"),
            std::string::npos);
  EXPECT_EQ(ListDir(home_ / "bbs/n1/OUTB"), std::vector<std::string>{});
  EXPECT_EQ(ListDir(home_ / "bbs/n1/NET/SPOOL/7"), std::vector<std::string>{});
}

}  // namespace
