// Shared by the tests of the DOS services on every host: a fresh current directory per test and
// the services started over it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/test_support.h"

namespace dostest {

// Starts the services with the given program arguments (argv[1..]); the strings live on.
inline void StartUp(const std::vector<std::string>& args = {}) {
  static std::vector<std::string> storage;
  static std::vector<char*> argv;
  storage = args;
  storage.insert(storage.begin(), "prog");
  argv.clear();
  for (auto& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  DosStartUp(static_cast<int>(storage.size()), argv.data());
}

// Each test runs in a fresh temporary directory, its current directory, with the default map
// (POSIX).
class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::UnsetEnv("PARLOWEN_DRIVES");
    std::error_code failure;
    std::filesystem::current_path(dir_.Path(), failure);
    ASSERT_FALSE(failure) << dir_.Path();
    StartUp();
  }
  void TearDown() override {
    testsupport::UnsetEnv("PARLOWEN_DRIVES");
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::path(dir_.Path()).root_path(), ignored);
  }

  // The host path of a DOS path, or "error N".
  static std::string Host(const std::string& dosPath) {
    char host[kHostPathMax];
    int result = DosHostPath(dosPath.c_str(), host, sizeof host);
    return result == kDosOk ? std::string(host) : "error " + std::to_string(result);
  }
  // The DOS path of a host path below the test directory.
  std::string Dos(const std::string& relative) const {
    return testsupport::DosPath(dir_ / relative);
  }
  std::string Path(const std::string& relative) const { return dir_ / relative; }

  testsupport::TempDir dir_;
};

// Searches, and every name they find.
class DosSearchTest : public DosTest {
 protected:
  // Every name a search finds, in the order found; the last code in *end.
  static std::vector<std::string> Found(const std::string& pattern, int* end = nullptr) {
    std::vector<std::string> names;
    DosSearchRec rec{};
    int result = DosFindFirst(pattern.c_str(), kAttrArchive, rec);
    while (result == kDosOk && names.size() < 1000) {
      names.push_back(rec.Name);
      result = DosFindNext(rec);
    }
    if (end != nullptr) *end = result;
    return names;
  }
};

}  // namespace dostest
