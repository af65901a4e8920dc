// The Debian package: "cpack -G DEB" in the build under test makes it; lintian accepts it (no
// error, no warning); dpkg installs it, the installed parlowen shows its usage screen and the
// installed parlowen-check runs, and dpkg removes it again, keeping only the log's rotation (a
// configuration file) until it is purged.
//
// dpkg works on a database of its own under a fresh root directory, so the test leaves this
// machine's packages alone and runs beside other builds. With PARLOWEN_SYSTEM_PACKAGE_TEST=1
// (CI sets it, running as root on a machine of its own) the package is also installed into
// and removed from the system itself; ctest runs that case alone (CMakeLists.txt), and
// scripts/test.sh after every other test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace testsupport;

// Every program the package installs; all but the binkd hook (a shell script) are compiled.
const std::vector<std::string> kPrograms = {
    "doscmd",         "parlowen",        "parlowen-binkd-hook", "parlowen-cancel",
    "parlowen-check", "parlowen-resend", "parlowen-status",     "recvzip.exe",
    "relaynet",       "split.exe"};
bool Compiled(const std::string& program) {
  return program != "parlowen-binkd-hook";
}

std::string BuildDir() {
  const std::string bin = BinDir();
  return bin.substr(0, bin.rfind('/'));
}

// The files below root, by relative path, directories left out.
std::vector<std::string> FilesBelow(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) {
      files.push_back(std::filesystem::relative(entry.path(), root).string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The files a package installs, as listed by dpkg-deb, directories left out.
std::vector<std::string> PackageFiles(const std::string& deb) {
  RunResult listed = testsupport::Run({"/usr/bin/dpkg-deb", "--contents", deb});
  EXPECT_EQ(listed.status, 0) << listed.err;
  std::vector<std::string> files;
  size_t at = 0;
  while (at < listed.out.size()) {
    size_t end = listed.out.find('\n', at);
    if (end == std::string::npos) end = listed.out.size();
    const std::string line = listed.out.substr(at, end - at);
    at = end + 1;
    const size_t path = line.find(" ./");
    if (line.empty() || line[0] == 'd' || path == std::string::npos) continue;
    files.push_back(line.substr(path + 3));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// dpkg, with the PATH of root's shell: it wants ldconfig and start-stop-daemon from the sbin
// folders.
RunResult Dpkg(std::vector<std::string> words) {
  words.insert(words.begin(), "/usr/bin/dpkg");
  RunOptions options;
  SetVar(options.env, "PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
  return testsupport::Run(words, options);
}

bool SystemTestWanted() {
  const char* wanted = std::getenv("PARLOWEN_SYSTEM_PACKAGE_TEST");
  return wanted != nullptr && std::string(wanted) == "1";
}

class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Sanitized()) GTEST_SKIP() << "the package is made from a build without sanitizers";
    RunOptions options;
    options.cwd = BuildDir();
    RunResult packed = testsupport::Run({PARLOWEN_CPACK, "-G", "DEB", "-B", out_.Path()}, options);
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
    // parlowen_VERSION_ARCHITECTURE.deb, the architecture being the machine's.
    for (const std::string& name : ListDir(out_.Path())) {
      if (name.rfind("parlowen_" + std::string(PARLOWEN_VERSION) + "_", 0) == 0 &&
          name.size() > 4 && name.substr(name.size() - 4) == ".deb") {
        deb_ = out_ / name;
      }
    }
    ASSERT_NE(deb_, "") << packed.out;
  }

  TempDir out_;
  std::string deb_;
};

// Debian's places, every program with its gzipped manual page, the guides, the sample
// configuration files, the copyright file and the changelog, the daily run's units, the log's
// rotation where logrotate reads it (a configuration file of the package), and the programs
// stripped.
TEST_F(Package, HoldsTheProgramsPagesAndGuidesUnderUsr) {
  std::vector<std::string> expected = {"etc/logrotate.d/parlowen",
                                       "usr/lib/systemd/user/parlowen-daily@.service",
                                       "usr/lib/systemd/user/parlowen-daily@.timer",
                                       "usr/share/doc/parlowen/README.md",
                                       "usr/share/doc/parlowen/changelog.gz",
                                       "usr/share/doc/parlowen/copyright",
                                       "usr/share/lintian/overrides/parlowen"};
  for (const std::string& example : ListDir(SourceDir() + "/docs/examples")) {
    expected.push_back("usr/share/doc/parlowen/examples/" + example);
  }
  for (const auto& entry : std::filesystem::directory_iterator(SourceDir() + "/docs")) {
    if (entry.path().extension() == ".md") {
      expected.push_back("usr/share/doc/parlowen/" + entry.path().filename().string());
    }
  }
  for (const std::string& program : kPrograms) {
    expected.push_back("usr/bin/" + program);
    expected.push_back("usr/share/man/man1/" + program + ".1.gz");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(PackageFiles(deb_), expected);

  TempDir unpacked;
  RunResult extracted = testsupport::Run({"/usr/bin/dpkg-deb", "--extract", deb_, unpacked.Path()});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  for (const std::string& program : kPrograms) {
    if (!Compiled(program)) continue;
    RunResult sections = testsupport::Run(
        {"/usr/bin/readelf", "--section-headers", unpacked / ("usr/bin/" + program)});
    EXPECT_EQ(sections.status, 0) << program << sections.err;
    EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << program << " is not stripped";
  }
  // The copyright file is LICENSE's copyright line and text, in Debian's machine-readable form.
  const std::string copyright = ReadFile(unpacked / "usr/share/doc/parlowen/copyright");
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/"
                            "1.0/\n",
                            0),
            0u)
      << copyright;
  EXPECT_NE(copyright.find("\nCopyright: 2026 The Parlowen developers\nLicense: Expat\n Permission "
                           "is hereby granted, free of charge,"),
            std::string::npos)
      << copyright;
  EXPECT_NE(ReadFile(SourceDir() + "/LICENSE").find("Copyright (c) 2026 The Parlowen developers\n"),
            std::string::npos);
  EXPECT_EQ(ReadFile(unpacked / "etc/logrotate.d/parlowen"),
            ReadFile(SourceDir() + "/packaging/logrotate/parlowen"));
  RunResult control = testsupport::Run({"/usr/bin/dpkg-deb", "--info", deb_, "conffiles"});
  EXPECT_EQ(control.out, "/etc/logrotate.d/parlowen\n") << control.err;
  // The service names the hook where the package puts it.
  EXPECT_NE(ReadFile(unpacked / "usr/lib/systemd/user/parlowen-daily@.service")
                .find("\nExecStart=/usr/bin/parlowen-binkd-hook %E/parlowen/%i.conf\n"),
            std::string::npos);
}

// The control fields: what the hook and the binkp mode use.
TEST_F(Package, DependsOnWhatTheHookAndTheBinkpModeUse) {
  RunResult fields = testsupport::Run({"/usr/bin/dpkg-deb", "--field", deb_});
  ASSERT_EQ(fields.status, 0) << fields.err;
  for (const char* field : {"\nDepends: bash (>= 4.3), util-linux (>= 2.27), libc6",
                            "\nRecommends: binkd\n", "\nSuggests: crashmail\n"}) {
    EXPECT_NE(fields.out.find(field), std::string::npos) << field << "\n" << fields.out;
  }
}

// lintian finds no error and nothing to warn of (its overrides carry their reasons).
TEST_F(Package, LintianAcceptsIt) {
  if (!Exists("/usr/bin/lintian"))
    GTEST_SKIP() << "lintian is not installed (apt-get install lintian)";
  RunResult linted = testsupport::Run({"/usr/bin/lintian", "--no-tag-display-limit", deb_});
  EXPECT_EQ(linted.status, 0) << linted.out << linted.err;
  size_t at = 0;
  while (at < linted.out.size()) {
    size_t end = linted.out.find('\n', at);
    if (end == std::string::npos) end = linted.out.size();
    const std::string line = linted.out.substr(at, end - at);
    EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    EXPECT_NE(line.rfind("W: ", 0), 0u) << line;
    at = end + 1;
  }
}

// dpkg -i, the usage screen of the installed parlowen, dpkg -r: only the log's rotation stays,
// as the operator's configuration; dpkg --purge: nothing of the package stays.
TEST_F(Package, InstallsRunsAndRemovesCleanly) {
  TempDir root;
  MakeDirs(root / "var/lib/dpkg/info");
  MakeDirs(root / "var/lib/dpkg/updates");
  WriteFile(root / "var/lib/dpkg/status", "");
  // The private database knows no other package, so the C library it depends on is not there.
  std::vector<std::string> dpkg = {"--root=" + root.Path(), "--force-depends"};
  if (geteuid() != 0) dpkg.push_back("--force-not-root");

  std::vector<std::string> install = dpkg;
  install.insert(install.end(), {"--install", deb_});
  RunResult installed = Dpkg(install);
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;

  RunOptions options;
  options.cwd = root.Path();
  RunResult usage = testsupport::Run({root / "usr/bin/parlowen"}, options);
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(
      usage.err.rfind("Parlowen Version .1    Tarn #1 @7653\r\n\r\n*  This \"OVER THE LIMIT\"", 0),
      0u)
      << usage.err;
  EXPECT_NE(usage.err.find("30k Part Send USAGE: Parlowen.Exe [-p]"), std::string::npos);
  // parlowen-check, in a directory without a node: it runs, and says a run could not work.
  RunResult checked = testsupport::Run({root / "usr/bin/parlowen-check"}, options);
  EXPECT_EQ(checked.status, 1) << checked.out << checked.err;
  EXPECT_NE(checked.out.find("problem: "), std::string::npos) << checked.out << checked.err;

  std::vector<std::string> remove = dpkg;
  remove.insert(remove.end(), {"--remove", "parlowen"});
  RunResult removed = Dpkg(remove);
  ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
  EXPECT_TRUE(Exists(root / "etc/logrotate.d/parlowen"));
  EXPECT_FALSE(Exists(root / "usr/share/doc/parlowen"));
  std::vector<std::string> purge = dpkg;
  purge.insert(purge.end(), {"--purge", "parlowen"});
  RunResult purged = Dpkg(purge);
  ASSERT_EQ(purged.status, 0) << purged.out << purged.err;
  // Only dpkg's own records are left.
  for (const std::string& file : FilesBelow(root.Path())) {
    EXPECT_EQ(file.rfind("var/lib/dpkg/", 0), 0u) << file << " stayed";
  }
}

// The same with the system's own database, where CI asks for it.
class SystemPackage : public Package {
 protected:
  void SetUp() override {
    if (!SystemTestWanted()) {
      GTEST_SKIP() << "set PARLOWEN_SYSTEM_PACKAGE_TEST=1 (as root) to install into the system";
    }
    Package::SetUp();
  }
};

TEST_F(SystemPackage, InstallsIntoTheSystemAndRemovesCleanly) {
  ASSERT_EQ(geteuid(), 0u) << "installing into the system needs root";
  ASSERT_NE(Dpkg({"--status", "parlowen"}).status, 0)
      << "a parlowen package is installed already: the test would replace it";
  for (const std::string& program : kPrograms) {
    ASSERT_FALSE(Exists("/usr/bin/" + program)) << "/usr/bin/" << program << " is in the way";
  }
  ASSERT_FALSE(Exists("/etc/logrotate.d/parlowen")) << "/etc/logrotate.d/parlowen is in the way";

  RunResult installed = Dpkg({"--install", deb_});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  TempDir cwd;
  RunOptions options;
  options.cwd = cwd.Path();
  RunResult usage = testsupport::Run({"/usr/bin/parlowen"}, options);
  RunResult removed = Dpkg({"--purge", "parlowen"});
  EXPECT_EQ(usage.status, 0);
  EXPECT_NE(usage.err.find("Recieve       USAGE: Parlowen.Exe [-r]"), std::string::npos)
      << usage.err;
  ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
  for (const std::string& program : kPrograms) {
    EXPECT_FALSE(Exists("/usr/bin/" + program)) << program;
    EXPECT_FALSE(Exists("/usr/share/man/man1/" + program + ".1.gz")) << program;
  }
  EXPECT_FALSE(Exists("/usr/share/doc/parlowen"));
  EXPECT_FALSE(Exists("/etc/logrotate.d/parlowen"));
  EXPECT_NE(Dpkg({"--status", "parlowen"}).status, 0);
}

}  // namespace
