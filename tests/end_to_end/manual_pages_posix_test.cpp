// The manual pages in docs/: groff finds nothing to warn about in any of them, and parlowen(1)
// names every console line that the operator's guide in README.md lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace testsupport;

// The manual pages of the source tree.
std::vector<std::string> ManualPages() {
  std::vector<std::string> pages;
  for (const auto& entry : std::filesystem::directory_iterator(SourceDir() + "/docs")) {
    if (entry.path().extension() == ".1") pages.push_back(entry.path().string());
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

// Runs of blanks, tabs and line ends as one blank.
std::string OneBlank(const std::string& text) {
  std::string result;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\t' || c == '\n';
    if (blank && (result.empty() || result.back() == ' ')) continue;
    result += blank ? ' ' : c;
  }
  while (!result.empty() && result.back() == ' ') result.pop_back();
  return result;
}

TEST(ManualPages, GroffWarnsOfNothing) {
  const std::vector<std::string> pages = ManualPages();
  ASSERT_FALSE(pages.empty());
  for (const std::string& page : pages) {
    RunResult checked = testsupport::Run({"/usr/bin/groff", "-ww", "-man", "-z", page});
    EXPECT_EQ(checked.status, 0) << page;
    EXPECT_EQ(checked.err, "") << page;
  }
}

// The code spans of the first cell of each table row in the guide's "What the console says",
// the console lines and the reasons of refused files, each as one blank-separated text.
std::vector<std::string> GuideConsoleLines() {
  const std::string readme = ReadFile(SourceDir() + "/README.md");
  const size_t start = readme.find("### What the console says");
  const size_t end = readme.find("\n### ", start + 1);
  if (start == std::string::npos || end == std::string::npos) return {};
  std::vector<std::string> lines;
  size_t at = start;
  while ((at = readme.find("\n| ", at)) != std::string::npos && at < end) {
    at += 3;
    const size_t cellEnd = readme.find(" | ", at);
    const std::string cell = readme.substr(at, cellEnd - at);
    for (size_t open = cell.find('`'); open != std::string::npos;) {
      const size_t close = cell.find('`', open + 1);
      if (close == std::string::npos) break;
      lines.push_back(OneBlank(cell.substr(open + 1, close - open - 1)));
      open = cell.find('`', close + 1);
    }
  }
  return lines;
}

TEST(ManualPages, ParlowenNamesEveryConsoleLineOfTheGuide) {
  const std::vector<std::string> lines = GuideConsoleLines();
  // The tables were found: a line of the first and a reason of the refused files are there.
  for (const char* known : {"Invalid Parameters!", "file not found."}) {
    ASSERT_NE(std::find(lines.begin(), lines.end(), known), lines.end()) << known;
  }
  // As plain text, on lines long enough that nothing is broken or hyphenated.
  RunResult rendered =
      testsupport::Run({"/usr/bin/groff", "-man", "-Tascii", "-P-c", "-P-b", "-P-u", "-rLL=2000n",
                        "-rHY=0", SourceDir() + "/docs/parlowen.1"});
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  const size_t from = rendered.out.find("\nDIAGNOSTICS\n");
  const size_t to = rendered.out.find("\nEXIT STATUS\n");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const std::string diagnostics = OneBlank(rendered.out.substr(from, to - from));
  for (const std::string& line : lines) {
    EXPECT_NE(diagnostics.find(line), std::string::npos) << "not in DIAGNOSTICS: " << line;
  }
}

}  // namespace
