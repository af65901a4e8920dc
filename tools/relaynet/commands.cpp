// relaynet's commands: init, node, deliver, list, and the usage text.
#include <fstream>
#include <iostream>

#include "common/tool_io.h"
#include "core/version.h"
#include "relay/relay_config.h"
#include "relaynet/relaynet.h"

namespace relaynet {

namespace {

// AddNode writes this as the second line of each node's Recvzip.CFG.
constexpr const char* kNetworkName = "RELAYNET";

void ShowUsage(std::ostream& out) {
  out << "relaynet: a simulated store-and-forward network for recvzip.exe\n"
         "\n"
         "  relaynet init DIR                  make DIR a network (its queue and registry)\n"
         "  relaynet node DIR NUMBER HOSTDIR   add node NUMBER at HOSTDIR: writes\n"
         "                                     HOSTDIR/Recvzip.CFG, makes HOSTDIR/NSV and\n"
         "                                     HOSTDIR/MAIL\n"
         "  relaynet deliver DIR [OPTIONS]     carry queued items to their nodes\n"
         "      --reverse          in reverse queue order\n"
         "      --only PATTERN     only items whose name matches (e.g. '*.HDR'); may repeat\n"
         "      --except PATTERN   not items whose name matches; may repeat\n"
         "      --first N          only the first N selected items\n"
         "      --wait SECONDS     wait up to SECONDS for another deliver to end (60)\n"
         "  relaynet list DIR                  show what is queued\n"
         "  relaynet --help | --version\n"
         "\n"
         "recvzip.exe queues an item only for a node that DIR/NODES.LST lists.\n"
         "Environment: PARLOWEN_DRIVES, the drive map of the DOS paths written into Recvzip.CFG.\n"
         "Exit status: 0 on success; 1 on an error, also when deliver could not write an item\n"
         "at its node (it stays queued). Manual: relaynet(1).\n";
}

// Returns the exit status, so that a command can report and end in one statement, as in "return
// Fail(error)".
int Fail(const std::string& message) {
  std::cerr << "relaynet: " << message << '\n';
  return 1;
}

// A command line it cannot take: the line saying why, and where the usage is.
int FailUsage(const std::string& message) {
  std::cerr << "relaynet: " << message << "\nTry 'relaynet --help' for more information.\n";
  return kUsageStatus;
}

// Works on the text of the path once it is absolute: "." and ".." are folded without following
// links, so the directory need not exist yet. A trailing '/' survives this, which is why callers
// pass the result on to Tidy.
fs::path Absolute(const std::string& word) {
  std::error_code ignored;
  return fs::absolute(fs::path(word), ignored).lexically_normal();
}

// A directory path without the empty name that a trailing '/' leaves.
fs::path Tidy(fs::path path) {
  // Stopping at one character keeps the root: "/srv/net//" becomes "/srv/net", while "/" stays
  // "/".
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::path(text);
}

// Can be repeated without harm. The directory is made first, then a network found there is left as
// it is, because writing the empty registry over it would drop the nodes it lists.
int Init(const fs::path& dir) {
  std::error_code failure;
  fs::create_directories(dir, failure);
  if (failure) return Fail("cannot make " + dir.string() + ": " + failure.message());
  if (IsNetwork(dir)) {
    std::cout << dir.string() << " is already a network\n";
    return 0;
  }
  std::string error;
  if (!WriteRegistry(dir, {}, error)) return Fail(error);
  std::cout << "network made in " + dir.string() << '\n';
  return 0;
}

// The DOS form of a directory as a configuration line: closed with a backslash.
std::string DirectoryLine(const fs::path& host, std::string& error) {
  std::string dos = DosPathOfHost(host, error);
  // An empty path means that DosPathOfHost failed and has already put the reason in error; the
  // empty result passes that on to AddNode.
  if (dos.empty()) return "";
  // A drive's root comes back as "C:\", already closed; any other directory, such as "C:\BBS",
  // still needs its backslash.
  if (dos.back() != '\\') dos += '\\';
  if (!SafeForCommandLine(dos)) {
    error = dos + " holds a blank or a character that would change a command line";
    return "";
  }
  return dos;
}

// Checks everything that can be checked before it writes anything. Then it makes the folders,
// writes Recvzip.CFG and enters the node in the registry last, so a failure on the way leaves no
// new registry entry for a node that has no configuration.
int AddNode(const fs::path& dir, const std::string& numberWord, const fs::path& hostDir) {
  auto number = ParseNodeNumber(numberWord);
  if (!number) return Fail("node number \"" + numberWord + "\" is not a number from 1 to 65535");
  Registry nodes;
  std::string error;
  if (!ReadRegistry(dir, nodes, error)) return Fail(error);
  auto known = nodes.find(*number);
  // The same number at the same directory is let through, so the command can be run again to renew
  // the folders and Recvzip.CFG. A number can't be moved to another directory this way.
  if (known != nodes.end() && known->second != hostDir) {
    return Fail("node " + numberWord + " is already at " + known->second.string());
  }
  std::string networkLine = DirectoryLine(dir, error);
  // Each line is worked out only if the one before it succeeded, so an empty mailLine stands for a
  // failure in any of the three, and error still holds the reason of the first.
  std::string nsvLine = networkLine.empty() ? "" : DirectoryLine(hostDir / "NSV", error);
  std::string mailLine = nsvLine.empty() ? "" : DirectoryLine(hostDir / "MAIL", error);
  if (mailLine.empty()) return Fail(error);
  // The line is checked by the rule of the reader that parlowen and recvzip.exe use.
  if (!NsvDirFits(Joined(nsvLine.c_str()))) {
    return Fail("the NSV directory " + nsvLine + " has " + std::to_string(nsvLine.size()) +
                " characters; parlowen keeps at most " + std::to_string(kNsvDirMax) +
                ": choose a shorter HOSTDIR or map a drive (PARLOWEN_DRIVES)");
  }
  std::error_code failure;
  fs::create_directories(hostDir / "NSV", failure);
  if (!failure) fs::create_directories(hostDir / "MAIL", failure);
  if (failure)
    return Fail("cannot make the folders of " + hostDir.string() + ": " + failure.message());
  // Five lines, each closed with CR LF, in this order: node number, network name, network
  // directory, NSV directory, MAIL directory.
  std::string config = std::to_string(*number) + "\r\n" + kNetworkName + "\r\n" + networkLine +
                       "\r\n" + nsvLine + "\r\n" + mailLine + "\r\n";
  if (!WriteFileAtomically(hostDir / "Recvzip.CFG", config, error)) return Fail(error);
  nodes[*number] = hostDir;
  if (!WriteRegistry(dir, nodes, error)) return Fail(error);
  std::cout << "node " << *number << " at " << hostDir.string() << ": NSV " << nsvLine << ", MAIL "
            << mailLine << '\n';
  return 0;
}

// Whether an option's value is a count: decimal digits only, 1 to maxDigits of them.
bool IsCount(const std::string& text, size_t maxDigits) {
  // The limit on digits also keeps the later conversions in range: nine digits reach at most
  // 999999999 for std::stoul and five at most 99999 for std::stoi, so neither throws. Zero counts
  // as valid.
  return !text.empty() && text.size() <= maxDigits &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// Reads the options of deliver; false with a message for an unknown or incomplete one.
bool ParseDeliverOptions(const std::vector<std::string>& words, size_t from,
                         DeliverOptions& options, std::string& error) {
  // An option that takes a value uses up the next word whatever it looks like: "--only --reverse"
  // makes "--reverse" a pattern. When an option is repeated, --only and --except add patterns,
  // while for --first and --wait the last value stands.
  for (size_t i = from; i < words.size(); ++i) {
    const std::string& word = words[i];
    bool hasValue = i + 1 < words.size();
    if (word == "--reverse") {
      options.Reverse = true;
    } else if ((word == "--only" || word == "--except") && hasValue) {
      (word == "--only" ? options.Only : options.Except).push_back(words[++i]);
    } else if (word == "--first" && hasValue) {
      const std::string& count = words[++i];
      if (!IsCount(count, 9)) {
        error = "--first needs a count, not \"" + count + "\"";
        return false;
      }
      options.First = std::stoul(count);
    } else if (word == "--wait" && hasValue) {
      const std::string& seconds = words[++i];
      if (!IsCount(seconds, 5)) {
        error = "--wait needs a number of seconds, not \"" + seconds + "\"";
        return false;
      }
      options.WaitSeconds = std::stoi(seconds);
    } else if (word == "--only" || word == "--except" || word == "--first" || word == "--wait") {
      error = "option '" + word + "' needs a value";
      return false;
    } else {
      error = "unknown option '" + word + "'";
      return false;
    }
  }
  return true;
}

}  // namespace

// Tries the complete forms of each command first, by name and number of words. Whatever falls
// through is a usage error, and the tests at the end only choose the message that fits it best. No
// words at all shows the usage and counts as success.
int RelaynetMain(const std::vector<std::string>& words) {
  if (words.empty() || (words.size() == 1 && words[0] == "--help")) {
    ShowUsage(std::cout);
    return 0;
  }
  if (words.size() == 1 && words[0] == "--version") {
    std::cout.flush();
    WriteVersionText("relaynet");
    return 0;
  }
  const std::string& command = words[0];
  if (command == "init" && words.size() == 2) return Init(Tidy(Absolute(words[1])));
  if (command == "node" && words.size() == 4) {
    return AddNode(Tidy(Absolute(words[1])), words[2], Tidy(Absolute(words[3])));
  }
  if ((command == "deliver" && words.size() >= 2) || (command == "list" && words.size() == 2)) {
    fs::path dir = Tidy(Absolute(words[1]));
    // Checked before the options are read, so a directory that is no network is reported with
    // status 1 even when an option is wrong too.
    if (!IsNetwork(dir)) return Fail(dir.string() + " is not a network (relaynet init)");
    if (command == "list") return ListQueue(dir);
    DeliverOptions options;
    std::string error;
    if (!ParseDeliverOptions(words, 2, options, error)) return FailUsage(error);
    return Deliver(dir, options);
  }
  if (command == "--help" || command == "--version") {
    return FailUsage(command + " takes no other word");
  }
  if (command.starts_with("-")) return FailUsage("unknown option '" + command + "'");
  // The name is known here, so the number of words must be wrong: "init a b" gives "init does not
  // take 2 word(s)".
  if (command == "init" || command == "node" || command == "deliver" || command == "list") {
    return FailUsage(command + " does not take " + std::to_string(words.size() - 1) + " word(s)");
  }
  return FailUsage("unknown command '" + command + "'");
}

}  // namespace relaynet
