// Installing and following the guides: "cmake --install" into a fresh prefix, then the commands
// of README.md and of the guides in docs/, word for word, in a new shell with nothing but a home
// directory.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace testsupport;

// The files that hold guide blocks: README.md and every docs/*.md.
std::vector<std::string> GuideFiles() {
  std::vector<std::string> files = {SourceDir() + "/README.md"};
  for (const auto& entry : std::filesystem::directory_iterator(SourceDir() + "/docs")) {
    if (entry.path().extension() == ".md") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The shell block that follows the marker line "<!-- guide:NAME -->" in one of the guide files:
// the lines between its opening "```sh" and its closing "```". Empty when no file has it, or
// more than one (a block has one place).
std::string GuideBlock(const std::string& name) {
  const std::string marker = "<!-- guide:" + name + " -->\n```sh\n";
  std::string block;
  int found = 0;
  for (const std::string& file : GuideFiles()) {
    const std::string text = ReadFile(file);
    size_t start = text.find(marker);
    if (start == std::string::npos) continue;
    start += marker.size();
    const size_t end = text.find("\n```\n", start);
    if (end == std::string::npos) return "";
    block = text.substr(start, end - start + 1);
    ++found;
  }
  return found == 1 ? block : "";
}

// An installed manual page (gzipped, as Debian keeps them), as text.
std::string InstalledPage(const std::string& path) {
  RunResult unpacked = testsupport::Run({"/bin/gzip", "-dc", path});
  EXPECT_EQ(unpacked.status, 0) << path << unpacked.err;
  return unpacked.out;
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
    ASSERT_NE(install, "") << "no install block, or more than one";
    const std::string source = home_ / "source";
    MakeDirs(source);
    std::filesystem::create_directory_symlink(BuildDir(), source + "/build");
    RunResult installed = NewShell(home_.Path(), source, install);
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  }

  std::string Prefix() const { return home_ / "parlowen"; }

  TempDir home_;
};

// Every program installed has its manual page; the README, the guides of docs/, the copyright
// file and the changelog are in the documentation folder; the daily run's units name the hook
// under this prefix.
TEST_F(Installed, ProgramsManualPagesAndGuidesUnderThePrefix) {
  const std::vector<std::string> programs = ListDir(Prefix() + "/bin");
  EXPECT_EQ(programs,
            (std::vector<std::string>{"doscmd", "parlowen", "parlowen-binkd-hook",
                                      "parlowen-cancel", "parlowen-check", "parlowen-resend",
                                      "parlowen-status", "recvzip.exe", "relaynet", "split.exe"}));
  for (const std::string& program : programs) {
    std::string title = Upper(program);
    EXPECT_EQ(InstalledPage(Prefix() + "/share/man/man1/" + program + ".1.gz")
                  .rfind(".TH " + title + " 1 ", 0),
              0u)
        << program;
  }
  const std::string doc = Prefix() + "/share/doc/parlowen/";
  for (const char* guide :
       {"guide.md", "binkp.md", "windows.md", "differences.md", "developers.md"}) {
    EXPECT_EQ(ReadFile(doc + guide), ReadFile(SourceDir() + "/docs/" + guide)) << guide;
  }
  for (const std::string& example : ListDir(SourceDir() + "/docs/examples")) {
    EXPECT_EQ(ReadFile(doc + "examples/" + example),
              ReadFile(SourceDir() + "/docs/examples/" + example))
        << example;
  }
  EXPECT_NE(ReadFile(doc + "copyright").find("Copyright: 2026 The Parlowen developers\n"),
            std::string::npos);
  EXPECT_EQ(InstalledPage(doc + "changelog.gz").rfind("parlowen (" PARLOWEN_VERSION ") ", 0), 0u);
  EXPECT_NE(ReadFile(Prefix() + "/lib/systemd/user/parlowen-daily@.service")
                .find("\nExecStart=" + Prefix() + "/bin/parlowen-binkd-hook %E/parlowen/%i.conf\n"),
            std::string::npos);
  EXPECT_TRUE(Exists(Prefix() + "/lib/systemd/user/parlowen-daily@.timer"));
  EXPECT_EQ(ReadFile(Prefix() + "/etc/logrotate.d/parlowen"),
            ReadFile(SourceDir() + "/packaging/logrotate/parlowen"));
}

// The links of a Markdown text to files ("](FILE)" and "](FILE#PART)"; not to places on the web
// or in the same text).
std::vector<std::string> LinkedFiles(const std::string& text) {
  std::vector<std::string> files;
  for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
    const size_t end = text.find_first_of(")#", at + 2);
    const std::string target = text.substr(at + 2, end - at - 2);
    if (!target.empty() && target.find("://") == std::string::npos) files.push_back(target);
  }
  return files;
}

// The README links to files in the source tree, and the installed README to the installed
// files beside it: its text is the same but for those links.
TEST_F(Installed, TheReadmesLinksLeadToFilesWhereItLies) {
  const std::string doc = Prefix() + "/share/doc/parlowen/";
  const std::string source = ReadFile(SourceDir() + "/README.md");
  const std::string installed = ReadFile(doc + "README.md");
  ASSERT_EQ(LinkedFiles(source).size(), LinkedFiles(installed).size());
  ASSERT_GE(LinkedFiles(source).size(), 6u);
  for (const std::string& file : LinkedFiles(source)) {
    EXPECT_TRUE(Exists(SourceDir() + "/" + file)) << file;
  }
  for (const std::string& file : LinkedFiles(installed)) {
    EXPECT_TRUE(Exists(doc + file)) << file;
  }
  std::string unlinked = source;
  for (const std::string& file : LinkedFiles(source)) {
    unlinked.replace(unlinked.find("](" + file), file.size() + 2, "](");
  }
  std::string installedUnlinked = installed;
  for (const std::string& file : LinkedFiles(installed)) {
    installedUnlinked.replace(installedUnlinked.find("](" + file), file.size() + 2, "](");
  }
  EXPECT_EQ(installedUnlinked, unlinked);
}

// The EXAMPLES of parlowen(1), as the page shows them, in a new shell with the installed
// programs on the PATH.
TEST_F(Installed, TheManualPagesExampleRunsAsShown) {
  const std::string page = home_ / "parlowen.1";
  WriteFile(page, InstalledPage(Prefix() + "/share/man/man1/parlowen.1.gz"));
  RunResult rendered = testsupport::Run(
      {"/usr/bin/groff", "-man", "-Tascii", "-P-c", "-P-b", "-P-u", "-rLL=2000n", "-rHY=0", page});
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
  ASSERT_NE(walkthrough, "") << "no walkthrough block, or more than one";
  RunResult walked = NewShell(home_.Path(), home_.Path(), walkthrough);
  ASSERT_EQ(walked.status, 0) << walked.out << walked.err;
  EXPECT_NE(walked.out.find("REPORT.ZIP arrived whole"), std::string::npos) << walked.out;
  // The check of node 1, before anything is sent, finds it set up right.
  EXPECT_NE(walked.out.find("node 1 is set up right\n"), std::string::npos) << walked.out;
  EXPECT_EQ(walked.out.find("problem: "), std::string::npos) << walked.out;
  EXPECT_NE(walked.err.find("REPORT.ZIP has been sent to node 7. Parts:-> 4\r\n"),
            std::string::npos)
      << walked.err;
  EXPECT_NE(walked.err.find("File Name is REPORT.ZIP\r\n"), std::string::npos) << walked.err;

  // The resend block after the walkthrough, in a shell of its own with the walkthrough's
  // exports: a part lost on the way, named by the status and sent again, and the file joined.
  const std::string resend = GuideBlock("resend");
  ASSERT_NE(resend, "") << "no resend block, or more than one";
  const size_t exportsEnd = walkthrough.find("mkdir -p ~/bbs\n");
  ASSERT_NE(exportsEnd, std::string::npos);
  RunResult resent =
      NewShell(home_.Path(), home_.Path(), walkthrough.substr(0, exportsEnd) + resend);
  ASSERT_EQ(resent.status, 0) << resent.out << resent.err;
  EXPECT_NE(resent.out.find("parlowen-resend 7 LOST.ZIP .001"), std::string::npos) << resent.out;
  EXPECT_NE(resent.out.find("LOST.ZIP arrived whole"), std::string::npos) << resent.out;

  // The loop of replies: a part lost on the way comes again with only the -r runs at both ends
  // over faked days.
  const std::string heal = GuideBlock("heal");
  ASSERT_NE(heal, "") << "no heal block, or more than one";
  // faketime preloads its library, which the sanitizers' runtime must be told to accept, and
  // which reaches only a parlowen that loads the C library: the dated build of the same objects
  // where the installed one links it in.
  std::string sanitized =
      PARLOWEN_SANITIZED ? "export ASAN_OPTIONS=verify_asan_link_order=0\n" : "";
  if (testsupport::DatedBinDir() != testsupport::BinDir()) {
    sanitized += "export PATH=\"" + testsupport::DatedBinDir() + ":$PATH\"\n";
  }
  RunResult healed =
      NewShell(home_.Path(), home_.Path(), walkthrough.substr(0, exportsEnd) + sanitized + heal);
  ASSERT_EQ(healed.status, 0) << healed.out << healed.err;
  EXPECT_NE(healed.out.find("asked for .001 on 2 January 2030"), std::string::npos) << healed.out;
  EXPECT_NE(healed.out.find("joined at the node on 3 January 2030"), std::string::npos)
      << healed.out;
  EXPECT_NE(healed.out.find("HEAL.ZIP healed and arrived whole"), std::string::npos) << healed.out;

  const std::string hook = GuideBlock("hook");
  ASSERT_NE(hook, "") << "no hook block, or more than one";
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

// The binkp guide's block in a new shell with binkd's directory on PATH, bounded in time. After
// the block, in the same shell, a line says whether either daemon still runs: the block stops
// them itself, not only through its EXIT trap.
RunResult RunBinkpGuide(const std::string& home) {
  const std::string guide = GuideBlock("binkp");
  EXPECT_NE(guide, "") << "no binkp block, or more than one";
  RunOptions options;
  options.cwd = home;
  options.env = {"HOME=" + home, "PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin", "TZ=UTC"};
  if (Sanitized()) options.env.push_back("ASAN_OPTIONS=detect_leaks=0");
  options.prefix = {"timeout", "-k", "5", "120"};
  const std::string after =
      "for pid in $daemon1 $daemon7; do ! kill -0 $pid 2>/dev/null || echo \"binkd $pid still "
      "runs\"; done\n";
  return testsupport::Run(
      {"/bin/bash", "--noprofile", "--norc", "-e", "-u", "-o", "pipefail", "-c", guide + after},
      options);
}

// What the binkp guide leaves: the file arrived whole through two real daemons, the hook's log
// has the join, the sender's outbound and spool are empty, and no daemon is left running.
void ExpectTheBinkpGuideCarriedItsFile(const std::string& home, const RunResult& walked) {
  std::vector<pid_t> left = BinkdProcessesOf(home);
  for (pid_t pid : left) kill(pid, SIGKILL);
  EXPECT_EQ(left, std::vector<pid_t>{});
  ASSERT_EQ(walked.status, 0) << walked.out << walked.err;
  EXPECT_NE(walked.out.find("REPORT.ZIP arrived whole"), std::string::npos) << walked.out;
  EXPECT_EQ(walked.out.find("still runs"), std::string::npos) << walked.out;
  EXPECT_NE(ReadFile(home + "/binkp/n7/hook.log").find(" File Name is REPORT.ZIP\n"),
            std::string::npos);
  EXPECT_EQ(ListDir(home + "/binkp/n1/OUTB"), std::vector<std::string>{});
  EXPECT_EQ(ListDir(home + "/binkp/n1/NET/SPOOL/7"), std::vector<std::string>{});
}

TEST_F(Installed, TheBinkpGuideCarriesAFileThroughTwoDaemons) {
  ExpectTheBinkpGuideCarriedItsFile(home_.Path(), RunBinkpGuide(home_.Path()));
}

// The README's first transfer twice, then the guide's walkthrough, then the binkp guide, each
// from a fresh shell in the same home, one after another: none is in the way of the next, nor
// of itself.
TEST_F(Installed, TheGuidesRunOneAfterAnother) {
  for (const char* name : {"first", "first", "walkthrough"}) {
    const std::string block = GuideBlock(name);
    ASSERT_NE(block, "") << name << ": no such block, or more than one";
    RunResult walked = NewShell(home_.Path(), home_.Path(), block);
    ASSERT_EQ(walked.status, 0) << name << walked.out << walked.err;
    EXPECT_NE(walked.out.find("REPORT.ZIP arrived whole"), std::string::npos) << walked.out;
    EXPECT_NE(walked.err.find("File Name is REPORT.ZIP\r\n"), std::string::npos) << walked.err;
  }
  ExpectTheBinkpGuideCarriedItsFile(home_.Path(), RunBinkpGuide(home_.Path()));
}

}  // namespace
