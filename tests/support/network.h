// A simulated store-and-forward network in a temporary directory, made with relaynet, for
// end-to-end tests. Each node has its own host directory holding its Recvzip.CFG, its
// non-source-verified files directory NSV and its mail directory MAIL.
#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"

namespace testsupport {

class Network {
 public:
  // relaynet init in a fresh temporary directory.
  Network();

  // relaynet node for number; the node's host directory is Root()/n<number>. Gives that path.
  std::string AddNode(int number);

  const std::string& Root() const { return dir_.Path(); }
  std::string NodeDir(int number) const;  // host path of the node's directory
  std::string NsvDir(int number) const;   // host path of its non-source-verified files directory
  std::string MailDir(int number) const;  // host path of its mail directory

  // relaynet deliver, with its options (order, only some items).
  RunResult Deliver(const std::vector<std::string>& options = {}) const;

  // The options of a run at a node: its directory as the current directory, the base
  // environment (the node's Recvzip.CFG is found there).
  RunOptions OptionsFor(int number) const;

  // parlowen with the words at a node, optionally under a prefix (Faketime(...)).
  RunResult Parlowen(int number, const std::vector<std::string>& words,
                     const std::vector<std::string>& prefix = {}) const;

 private:
  TempDir dir_;
};

}  // namespace testsupport
