// The simulated network fixture: relaynet run in a fresh temporary directory.
#include "support/network.h"

#include <stdexcept>

namespace testsupport {

namespace {

// Runs relaynet with the words; a failure is the test's failure, with relaynet's own words.
RunResult RunRelaynet(const std::vector<std::string>& words, bool mustSucceed) {
  std::vector<std::string> argv = {BinDir() + "/relaynet"};
  argv.insert(argv.end(), words.begin(), words.end());
  RunResult result = Run(argv);
  // A set-up step must not fail quietly: the exception carries the whole command, its status and
  // both outputs. With mustSucceed false the status goes back to the caller instead.
  if (mustSucceed && result.status != 0) {
    std::string command = "relaynet";
    for (const auto& word : words) command += " " + word;
    throw std::runtime_error(command + " failed (" + std::to_string(result.status) +
                             "): " + result.err + result.out);
  }
  return result;
}

}  // namespace

// dir_ is a member and so already made here; if init throws, its destructor still runs.
Network::Network() {
  RunRelaynet({"init", Root()}, true);
}

std::string Network::AddNode(int number) {
  RunRelaynet({"node", Root(), std::to_string(number), NodeDir(number)}, true);
  return NodeDir(number);
}

// AddNode hands relaynet this same path and OptionsFor starts runs in it, so the two agree: node 7
// lives in Root()/n7.
std::string Network::NodeDir(int number) const {
  return Root() + "/n" + std::to_string(number);
}
std::string Network::NsvDir(int number) const {
  return NodeDir(number) + "/NSV";
}
std::string Network::MailDir(int number) const {
  return NodeDir(number) + "/MAIL";
}

// Unlike the constructor and AddNode this does not throw when relaynet fails, so the caller has to
// check the status.
RunResult Network::Deliver(const std::vector<std::string>& options) const {
  std::vector<std::string> words = {"deliver", Root()};
  words.insert(words.end(), options.begin(), options.end());
  return RunRelaynet(words, false);
}

RunOptions Network::OptionsFor(int number) const {
  RunOptions options;
  options.cwd = NodeDir(number);
  options.env = BaseEnvironment();
  return options;
}

RunResult Network::Parlowen(int number, const std::vector<std::string>& words,
                            const std::vector<std::string>& prefix) const {
  return RunParlowen(words, OptionsFor(number), prefix);
}

}  // namespace testsupport
