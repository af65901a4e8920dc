// Shared fixture of the staged transfer tests (POSIX): a simulated network of a sending node 1 and
// a destination node 2, runs of parlowen at a node on a given date with the command tails
// recorded, and the staged header's lines.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/network.h"
#include "support/staged_bytes.h"
#include "support/test_support.h"

namespace stagedtest {

using testsupport::CrLf;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::StagedHeaderBytes;
using testsupport::StagedRecordBytes;
using testsupport::StagedRecordWithChecks;
using testsupport::Upper;
using testsupport::WriteFile;

// "YYYY-MM-DD" moved on by a number of days.
inline std::string AddDays(const std::string& date, int days) {
  using namespace std::chrono;
  int y = 0;
  unsigned m = 0, d = 0;
  std::sscanf(date.c_str(), "%d-%u-%u", &y, &m, &d);
  year_month_day moved{sys_days{year_month_day{year{y}, month{m}, day{d}}} +
                       std::chrono::days{days}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(moved.year()),
                static_cast<unsigned>(moved.month()), static_cast<unsigned>(moved.day()));
  return text;
}

inline std::string PartExtension(int n) {
  char ext[16];  // room for any int, so that no compiler sees a cut
  std::snprintf(ext, sizeof ext, ".%03d", n);
  return ext;
}

class StagedNetwork {
 public:
  static constexpr int kSender = 1;
  static constexpr int kDestination = 2;

  StagedNetwork() {
    net_.AddNode(kSender);
    net_.AddNode(kDestination);
  }

  testsupport::Network& Net() { return net_; }
  std::string SenderDir() const { return net_.NodeDir(kSender); }
  std::string SenderNsv() const { return net_.NsvDir(kSender); }
  std::string DestinationNsv() const { return net_.NsvDir(kDestination); }
  // The sender's directory as the program names it: DOS form, capitals.
  std::string SenderDosDir() const { return Upper(testsupport::DosPath(SenderDir())) + "\\"; }
  // NsvDir as the sender's relay configuration gives it (first word of line 4, closed with "\").
  std::string SenderDosNsv() const {
    std::string config = ReadFile(SenderDir() + "/Recvzip.CFG");
    size_t start = 0;
    for (int line = 1; line < 4; ++line) start = config.find("\r\n", start) + 2;
    std::string word = config.substr(start, config.find_first_of(" \r\n", start) - start);
    if (word.empty() || word.back() != '\\') word += '\\';
    return word;
  }

  // A file of random bytes in the sender's directory; gives its bytes.
  std::string PutFile(const std::string& name, size_t size, unsigned seed = 7) {
    std::string bytes = testsupport::RandomBytes(size, seed);
    WriteFile(SenderDir() + "/" + name, bytes);
    return bytes;
  }

  // parlowen with the words at a node on a date; the command tails of the run go to Tails().
  RunResult Run(int node, const std::vector<std::string>& words, const std::string& date) {
    RunOptions options = OptionsAt(node);
    options.prefix = testsupport::Faketime(date);
    return RunParlowen(words, options);
  }
  RunResult Receive(const std::string& date) { return Run(kSender, {"-r"}, date); }

  // parlowen with the words at the sender on a date, traced by strace with the options (which may
  // have it kill the program at a chosen system call); true when the program was killed, and a run
  // that was not killed must end with the status. The faketime program stays outermost, so the
  // time it shares with the run is released however the run ends.
  bool RunUnderStrace(const std::vector<std::string>& words, const std::string& date,
                      const std::vector<std::string>& straceOptions, int status) {
    RunOptions options = OptionsAt(kSender);
    const std::string straceLog = logFile_ + ".strace";
    options.prefix = testsupport::Faketime(date);
    options.prefix.insert(options.prefix.end(), {"strace", "-o", straceLog});
    options.prefix.insert(options.prefix.end(), straceOptions.begin(), straceOptions.end());
    RunResult run = RunParlowen(words, options);
    const bool killed = Exists(straceLog) &&
                        ReadFile(straceLog).find("+++ killed by SIGKILL +++") != std::string::npos;
    if (!killed) {
      EXPECT_EQ(run.status, status) << run.err << run.out;
    }
    return killed;
  }
  bool ReceiveUnderStrace(const std::string& date, const std::vector<std::string>& straceOptions) {
    return RunUnderStrace({"-r"}, date, straceOptions, 0);
  }

  // The command tails of the latest Run.
  std::vector<std::string> Tails() const { return testsupport::RecordedCommands(logFile_); }

  // A host directory looked up before build/bin on PATH, for stand-ins of the outside programs.
  void PutFirstOnPath(const std::string& hostDir) { pathFirst_ = hostDir; }
  // COMSPEC for the following runs, in place of the recording interpreter; empty: that again.
  void SetInterpreter(const std::string& comspec) { comspec_ = comspec; }

  std::string StagedHeader(const std::string& base) const {
    std::string path = SenderNsv() + "/" + base + ".HDR";
    return Exists(path) ? ReadFile(path) : std::string("(no staged header)");
  }

  // Delivers everything queued, then runs -r at the destination; gives the destination's run.
  RunResult DeliverAndRejoin(const std::string& date) {
    RunResult delivered = net_.Deliver();
    EXPECT_EQ(delivered.status, 0) << delivered.out << delivered.err;
    return Run(kDestination, {"-r"}, date);
  }

 private:
  RunOptions OptionsAt(int node) {
    RunOptions options = net_.OptionsFor(node);
    logFile_ = net_.Root() + "/tails" + std::to_string(++runs_);
    testsupport::RecordCommands(options.env, logFile_);
    if (!comspec_.empty()) testsupport::SetVar(options.env, "COMSPEC", comspec_);
    if (!pathFirst_.empty()) {
      testsupport::SetVar(options.env, "PATH",
                          pathFirst_ + ":" + testsupport::BinDir() + ":/usr/bin:/bin");
    }
    return options;
  }

  static RunResult RunParlowen(const std::vector<std::string>& words, const RunOptions& options) {
    std::vector<std::string> argv = {testsupport::BinDir() + "/parlowen"};
    argv.insert(argv.end(), words.begin(), words.end());
    return testsupport::Run(argv, options);
  }

  testsupport::Network net_;
  std::string logFile_;
  std::string pathFirst_;
  std::string comspec_;
  int runs_ = 0;
};

// A shell script that stands in for an outside program (NAME.EXE), in a directory of its own.
inline void PutStandIn(const std::string& dir, const std::string& name, const std::string& body) {
  testsupport::MakeDirs(dir);
  std::string path = dir + "/" + name;
  WriteFile(path, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
}

}  // namespace stagedtest
