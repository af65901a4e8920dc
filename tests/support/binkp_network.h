// Nodes of a binkp network on this machine's loopback, for end-to-end tests: each node has its
// own directory with the relay configuration (network directory NET holding BINKP.CFG), NSV,
// MAIL, binkd's outbound OUTB, inbound IN and temporary inbound INTMP, a binkd configuration
// whose "exec" runs the hook script scripts/parlowen-binkd-hook after a session, and the hook's
// settings. Addresses are 1:1/NUMBER. Every binkd daemon started here is stopped when the value
// goes, and dies with the test process in any case (parent-death signal).
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace testsupport {

class BinkpNetwork {
 public:
  BinkpNetwork();
  ~BinkpNetwork();
  BinkpNetwork(const BinkpNetwork&) = delete;
  BinkpNetwork& operator=(const BinkpNetwork&) = delete;

  // Adds a node; extraBinkd lines go into its binkd configuration. Call for every node before
  // the first Start: each node's files name every other node.
  void AddNode(int number, const std::vector<std::string>& extraBinkd = {});
  // Writes every node's files (Start does it the first time); for tests without daemons.
  void WriteFiles();
  // Starts the node's binkd daemon (server only) and waits until it listens (bounded).
  void Start(int number);
  // Stops every daemon: SIGTERM to its process group, SIGKILL after a bounded wait.
  void StopAll();
  // The process ids of the daemons started so far.
  std::vector<pid_t> DaemonIds() const;

  // "binkd -p -P 1:1/to" at node `from`: one session with `to`, bounded by a timeout.
  RunResult Poll(int from, int to, const std::vector<std::string>& prefix = {}) const;
  // The same started in the background, for a test that kills it; gives its process id.
  pid_t StartPoll(int from, int to) const;
  // The hook script at the node, as cron runs it (optionally on a faked date).
  RunResult Hook(int number, const std::vector<std::string>& prefix = {}) const;
  // parlowen at the node.
  RunResult Parlowen(int number, const std::vector<std::string>& words,
                     const std::vector<std::string>& prefix = {}) const;
  RunOptions OptionsFor(int number) const;

  // Tosses the node's arrived netmail packets with crashmail into a netmail area of *.msg
  // files; gives each message's text lines (kludge lines left out), in file order.
  std::vector<std::vector<std::string>> TossNetmail(int number) const;

  std::string NodeDir(int number) const;
  std::string Nsv(int number) const { return NodeDir(number) + "/NSV"; }
  std::string Inbound(int number) const { return NodeDir(number) + "/IN"; }
  std::string TempInbound(int number) const { return NodeDir(number) + "/INTMP"; }
  std::string Outbound(int number) const { return NodeDir(number) + "/OUTB"; }
  std::string Spool(int number) const { return NodeDir(number) + "/NET/SPOOL"; }
  std::string HookLog(int number) const { return NodeDir(number) + "/hook.log"; }
  const std::string& Root() const { return dir_.Path(); }

 private:
  void WriteNodeFiles(int number);

  TempDir dir_;
  std::map<int, int> ports_;
  std::map<int, std::vector<std::string>> extra_;
  std::map<int, pid_t> daemons_;
  bool written_ = false;
};

// Every regular file below the directory, by path relative to it; none when it is missing.
std::vector<std::string> FilesBelow(const std::string& dir);

}  // namespace testsupport
