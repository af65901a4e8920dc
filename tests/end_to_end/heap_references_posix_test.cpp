// The program keeps its data in fixed-capacity values, never on the heap. Checked on the linked
// binary: every symbol it defines or needs, from its own table and from the dynamic one.
//
// A reference to operator new from the program's own code either stays undefined (C++ run-time
// linked shared) or pulls the run-time's operator new in, which is then defined and in turn
// needs malloc (run-time linked in): either way one of the names below shows. A part of the
// linked-in run-time that allocated for its own ends (exceptions, streams) would show the same
// way; that is heap use by the program too, so it fails here as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace testsupport;

// The heap's entry points: malloc, calloc, realloc, and operator new and new[] of every form
// (plain, nothrow, aligned), as mangled names.
bool IsHeapEntry(const std::string& name) {
  for (const char* c : {"malloc", "calloc", "realloc"}) {
    if (name == c || name.rfind(std::string(c) + "@", 0) == 0) return true;
  }
  return name.rfind("_Znw", 0) == 0 || name.rfind("_Zna", 0) == 0;
}

// The heap entry points among the symbols of the binary, each once, as "name (kind)".
std::vector<std::string> HeapSymbols(const std::string& binary) {
  std::vector<std::string> found;
  for (const char* table : {"--dynamic", "--debug-syms"}) {
    RunResult listed = Run({"/usr/bin/nm", table, binary});
    EXPECT_EQ(listed.status, 0) << "nm " << table << " " << binary << ": " << listed.err;
    size_t at = 0;
    while (at < listed.out.size()) {
      size_t end = listed.out.find('\n', at);
      if (end == std::string::npos) end = listed.out.size();
      const std::string line = listed.out.substr(at, end - at);
      at = end + 1;
      // "ADDRESS KIND NAME", or "                 KIND NAME" for an undefined one.
      const size_t nameAt = line.rfind(' ');
      if (nameAt == std::string::npos || nameAt < 2) continue;
      const std::string name = line.substr(nameAt + 1);
      const std::string entry = name + " (" + line.substr(nameAt - 1, 1) + ")";
      if (IsHeapEntry(name) && std::find(found.begin(), found.end(), entry) == found.end()) {
        found.push_back(entry);
      }
    }
  }
  return found;
}

// Read from the dated build, the same objects with the shared C library: the installed parlowen
// links the C library in, whose own heap (the time zone's reading) is then defined in it too.
TEST(HeapReferences, ParlowenNamesNoHeapEntryPoint) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizers' run-time defines the heap's entry points";
  EXPECT_EQ(HeapSymbols(DatedBinDir() + "/parlowen"), std::vector<std::string>{});
}

// The same reading of a program that does use the heap (relaynet keeps its queue in standard
// containers) finds the entry points, so an empty list above is not a blind check.
TEST(HeapReferences, AProgramThatAllocatesIsCaught) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizers' run-time defines the heap's entry points";
  const std::vector<std::string> found = HeapSymbols(BinDir() + "/relaynet");
  EXPECT_NE(std::find_if(found.begin(), found.end(),
                         [](const std::string& s) { return s.rfind("_Znw", 0) == 0; }),
            found.end())
      << ::testing::PrintToString(found);
  EXPECT_NE(std::find_if(found.begin(), found.end(),
                         [](const std::string& s) { return s.rfind("malloc", 0) == 0; }),
            found.end())
      << ::testing::PrintToString(found);
}

}  // namespace
