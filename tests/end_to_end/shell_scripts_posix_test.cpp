// The shell scripts of the repository: shellcheck finds nothing in any of them (scripts/, the
// binkd hook, the scripts of tests/ and bench/), and every check it is told to leave out has its
// reason on the same line or on the comment line above.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace testsupport;

// Every file of scripts/, and every *.sh below tests/ and bench/.
std::vector<std::string> ShellScripts() {
  std::vector<std::string> scripts;
  for (const auto& entry : std::filesystem::directory_iterator(SourceDir() + "/scripts")) {
    if (entry.is_regular_file()) scripts.push_back(entry.path().string());
  }
  for (const char* dir : {"/tests", "/bench"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(SourceDir() + dir)) {
      if (entry.is_regular_file() && entry.path().extension() == ".sh") {
        scripts.push_back(entry.path().string());
      }
    }
  }
  std::sort(scripts.begin(), scripts.end());
  return scripts;
}

TEST(ShellScripts, ShellcheckFindsNothing) {
  const std::vector<std::string> scripts = ShellScripts();
  // The collection found the scripts of each place.
  for (const char* known : {"/scripts/parlowen-binkd-hook", "/scripts/demo.sh",
                            "/tests/windows/end_to_end.sh", "/bench/run.sh"}) {
    ASSERT_NE(std::find(scripts.begin(), scripts.end(), SourceDir() + known), scripts.end())
        << known;
  }
  if (!Exists("/usr/bin/shellcheck")) {
    GTEST_SKIP() << "shellcheck is not installed (apt-get install shellcheck)";
  }
  std::vector<std::string> words = {"/usr/bin/shellcheck", "--external-sources"};
  words.insert(words.end(), scripts.begin(), scripts.end());
  RunOptions options;
  options.cwd = SourceDir();
  RunResult checked = testsupport::Run(words, options);
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  EXPECT_EQ(checked.out, "");
}

// "# shellcheck disable=SC2086 # why", or the why on the comment line just above.
TEST(ShellScripts, EveryLeftOutCheckSaysWhy) {
  for (const std::string& script : ShellScripts()) {
    const std::string text = ReadFile(script);
    std::string previous;
    size_t at = 0;
    for (int number = 1; at < text.size(); ++number) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      at = end + 1;
      line.erase(0, line.find_first_not_of(" \t"));
      const size_t directive = line.find("# shellcheck disable=");
      if (directive == 0) {
        const bool reasonHere = line.find('#', 1) != std::string::npos;
        const bool reasonAbove =
            previous.rfind("#", 0) == 0 && previous.find("shellcheck") == std::string::npos;
        EXPECT_TRUE(reasonHere || reasonAbove) << script << ", line " << number << ": " << line;
      }
      previous = line;
    }
  }
}

// The soak's --help prints its usage and every option its parsing takes (each "--NAME)" branch
// of soak.sh), with exit status 0, and starts nothing.
TEST(ShellScripts, TheSoakNamesItsOptionsOnHelp) {
  const std::string script = ReadFile(SourceDir() + "/scripts/soak.sh");
  std::vector<std::string> options;
  for (size_t at = script.find("\n    --"); at != std::string::npos;
       at = script.find("\n    --", at + 1)) {
    const size_t end = script.find_first_of(") |", at + 5);
    options.push_back(script.substr(at + 5, end - at - 5));
  }
  ASSERT_GE(options.size(), 5u) << "the option parsing of soak.sh was not found";
  for (const char* word : {"--help", "-h"}) {
    SCOPED_TRACE(word);
    const RunResult help = testsupport::Run({"/bin/bash", SourceDir() + "/scripts/soak.sh", word});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("bash scripts/soak.sh"), std::string::npos) << help.out;
    for (const std::string& option : options) {
      if (option == "--help") continue;
      EXPECT_NE(help.out.find(option), std::string::npos) << option << " not in\n" << help.out;
    }
  }
}

}  // namespace
