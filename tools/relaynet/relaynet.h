// relaynet: the simulated store-and-forward network that recvzip.exe sends into.
//
// A network is a host directory DIR. It holds the registry NODES.LST (one line a node: its
// number, a blank, the node's host directory) and the queue: every item that recvzip.exe has
// handed to the network, waiting to be carried to its node.
//
// The queue format is shared with recvzip.exe: common/queue_item.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/queue_item.h"

namespace relaynet {

namespace fs = std::filesystem;

// ---- Commands (commands.cpp) ----

// The whole tool: the words after the program name; gives the exit status.
int RelaynetMain(const std::vector<std::string>& words);

// ---- DOS paths of host directories (dos_layout.cpp) ----

// The DOS path ("C:\TMP\PL1\N7") of an absolute host path under the drive map: C: is the host
// root, or the map in PARLOWEN_DRIVES ("C=/;D=/srv/bbs"). Names in capitals. Empty when the path
// lies outside every mapped drive; error tells why.
std::string DosPathOfHost(const fs::path& host, std::string& error);
// The text in capitals, as DOS names are kept.
std::string Capitals(std::string text);
// Whether a DOS path can stand in a command line as one word: letters, digits and _ - . ~ $ ! #
// @ only, besides the drive's colon and the backslashes.
bool SafeForCommandLine(const std::string& dosPath);

// ---- The network's registry (registry.cpp) ----

// Node numbers and their host directories.
using Registry = std::map<int, fs::path>;

bool IsNetwork(const fs::path& dir);
bool ReadRegistry(const fs::path& dir, Registry& nodes, std::string& error);
bool WriteRegistry(const fs::path& dir, const Registry& nodes, std::string& error);
// A node number: decimal digits, 1 to 65535.
std::optional<int> ParseNodeNumber(const std::string& text);

// Writes a file whole: a hidden temporary name beside it first, then a rename over the name.
bool WriteFileAtomically(const fs::path& path, const std::string& bytes, std::string& error);

// ---- The queue (queue.cpp) ----

struct QueueItem {
  fs::path Path;  // DIR/NNNNNNNN.ITM
  int To = 0;
  int From = 0;
  ItemKind Kind = ItemKind::kFile;
  std::string Name;
  uint32_t Sequence = 0;
  uint64_t Size = 0;
  uint64_t DataOffset = 0;  // where the data begins in the item file
  std::string Problem;      // not empty: the item is malformed and is never delivered
};

// Every item of the queue in ascending sequence order, malformed ones included; the names of
// the items still being written in incomplete.
std::vector<QueueItem> ReadQueue(const fs::path& dir, std::vector<std::string>& incomplete);

// Shell-style pattern match (* ? [set] [!set] [a-z]), without regard to letter case, as DOS
// names are.
bool MatchesPattern(const std::string& pattern, const std::string& name);

struct DeliverOptions {
  bool Reverse = false;
  std::vector<std::string> Only;    // deliver only names matching one of these
  std::vector<std::string> Except;  // never deliver names matching one of these
  std::optional<size_t> First;      // only the first N selected items
  int WaitSeconds = 60;             // how long to wait for another deliver to end
};

inline constexpr const char* kDeliveryLockName = "DELIVER.LCK";

// Carries the selected items to their nodes, one deliver at a time; prints one line per item
// delivered or kept. An item whose name is taken at its node is kept: nothing there is ever
// replaced. Gives the exit status: 0, or 1 when the network is busy past the wait or an item
// could not be written at its node.
int Deliver(const fs::path& dir, const DeliverOptions& options);
// Prints what is queued, and why an item waits; gives the exit status.
int ListQueue(const fs::path& dir);

const char* KindWord(ItemKind kind);  // "file" or "mail"

}  // namespace relaynet
