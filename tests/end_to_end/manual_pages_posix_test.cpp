// The manual pages in docs/: groff and mandoc find nothing to warn about in any of them, and
// parlowen(1), the one place that lists the console lines, has every piece of text that the
// program's code writes to the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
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

// mandoc, the other reader of manual pages, neither: the date of each page is one it reads, and
// nothing is worth a warning.
TEST(ManualPages, MandocWarnsOfNothing) {
  if (!Exists("/usr/bin/mandoc"))
    GTEST_SKIP() << "mandoc is not installed (apt-get install mandoc)";
  for (const std::string& page : ManualPages()) {
    RunResult checked = testsupport::Run({"/usr/bin/mandoc", "-Tlint", "-Wwarning", page});
    EXPECT_EQ(checked.status, 0) << page;
    EXPECT_EQ(checked.out + checked.err, "") << page;
  }
}

// The C++ string literals of one call's words: from just after "(" to its closing ")", the
// escapes \" and \\ undone.
std::vector<std::string> LiteralsOfCall(const std::string& code, size_t from) {
  std::vector<std::string> literals;
  int depth = 1;
  for (size_t at = from; at < code.size() && depth > 0; ++at) {
    const char c = code[at];
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == '\'') {
      at += code[at + 1] == '\\' ? 3 : 2;  // a character literal, '"' too
      continue;
    }
    if (c != '"') continue;
    std::string literal;
    for (++at; at < code.size() && code[at] != '"'; ++at) {
      if (code[at] == '\\' && at + 1 < code.size()) ++at;
      literal += code[at];
    }
    literals.push_back(literal);
  }
  return literals;
}

// Every piece of text the program's own code (src/, its tests left out) hands to the console:
// the string literals in the words of Say, SayLine, Refuse and SayHeaderLeftAlone, each trimmed
// of blanks; pieces without a letter (".", "...") are left out. With the file each came from.
std::vector<std::pair<std::string, std::string>> ConsolePiecesOfTheCode() {
  std::vector<std::pair<std::string, std::string>> pieces;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(SourceDir() + "/src")) {
    const std::string path = entry.path().string();
    if (entry.path().extension() != ".cpp" || path.find("_test.cpp") != std::string::npos) {
      continue;
    }
    const std::string code = ReadFile(path);
    for (const char* call : {"Say(", "SayLine(", "Refuse(", "SayHeaderLeftAlone("}) {
      for (size_t at = code.find(call); at != std::string::npos; at = code.find(call, at + 1)) {
        // A whole name only: not the tail of another (SaySomethingLine), not a definition.
        const char before = at == 0 ? ' ' : code[at - 1];
        if (std::isalnum(static_cast<unsigned char>(before)) || before == '_') continue;
        if (code.compare(at > 5 ? at - 5 : 0, 5, "void ") == 0) continue;
        for (const std::string& literal : LiteralsOfCall(code, at + std::strlen(call))) {
          // A piece that continues a line ("FILE: the destination ...") without its colon.
          std::string piece = OneBlank(literal);
          piece.erase(0, piece.find_first_not_of(": "));
          const bool letters =
              std::any_of(piece.begin(), piece.end(), [](char c) { return std::isalpha(c); });
          if (letters) pieces.emplace_back(piece, path.substr(SourceDir().size() + 1));
        }
      }
    }
  }
  return pieces;
}

// parlowen(1) as plain text, on lines long enough that nothing is broken or hyphenated.
std::string RenderedParlowenPage() {
  RunResult rendered =
      testsupport::Run({"/usr/bin/groff", "-man", "-Tascii", "-P-c", "-P-b", "-P-u", "-rLL=2000n",
                        "-rHY=0", SourceDir() + "/docs/parlowen.1"});
  EXPECT_EQ(rendered.status, 0) << rendered.err;
  return rendered.out;
}

TEST(ManualPages, ParlowenListsEveryConsoleLineOfTheCode) {
  const auto pieces = ConsolePiecesOfTheCode();
  // The collection found the lines of every mode: a banner-time line, a refusal, a receive line.
  for (const char* known : {"Invalid Parameters!", "file not found.", "Recieving Mode Activated!",
                            "Splitting File(30k Segments)..."}) {
    ASSERT_TRUE(std::any_of(pieces.begin(), pieces.end(), [&](const auto& piece) {
      return piece.first == known;
    })) << known;
  }
  const std::string page = RenderedParlowenPage();
  const size_t from = page.find("\nDIAGNOSTICS\n");
  const size_t to = page.find("\nEXIT STATUS\n");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const std::string diagnostics = OneBlank(page.substr(from, to - from));
  for (const auto& [piece, file] : pieces) {
    EXPECT_NE(diagnostics.find(piece), std::string::npos)
        << "not in DIAGNOSTICS of docs/parlowen.1: \"" << piece << "\" (" << file << ")";
  }
}

// The guides refer to the page for the console lines and exit statuses; they keep no table of
// their own that could drift from it (a row of one of those tables starts with the line).
TEST(ManualPages, TheGuidesReferToThePageForConsoleLinesAndExitStatuses) {
  EXPECT_NE(ReadFile(SourceDir() + "/docs/guide.md").find("`parlowen(1)`"), std::string::npos);
  for (const char* file : {"/README.md", "/docs/guide.md", "/docs/binkp.md", "/docs/windows.md"}) {
    const std::string text = ReadFile(SourceDir() + file);
    for (const char* row :
         {"\n| `Invalid Parameters!` |", "\n| `Runtime error", "\n| 255 |", "\n| `File Name is"}) {
      EXPECT_EQ(text.find(row), std::string::npos) << file << " has a table row " << row;
    }
  }
}

// The exit statuses the code can give, each in EXIT STATUS: the page's one table.
TEST(ManualPages, ParlowenExitStatusNamesEveryStatus) {
  const std::string page = RenderedParlowenPage();
  const size_t from = page.find("\nEXIT STATUS\n");
  const size_t to = page.find("\nEXAMPLES\n");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const std::string statuses = OneBlank(page.substr(from, to - from));
  for (const char* status :
       {"0 Normal end", "1 \"Fatal File Not Found Error!\"", "2 A staged set-up whose split failed",
        "255 Interrupted", "2 to 254 \"Runtime error NNN at XXXX:XXXX.\""}) {
    EXPECT_NE(statuses.find(status), std::string::npos) << status << "\n" << statuses;
  }
}

}  // namespace
