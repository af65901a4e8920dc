#include "check/binkp_checks.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

#include "check/host_paths.h"
#include "check/report.h"
#include "common/held_arrival.h"
#include "platform/dos.h"
#include "recvzip/binkp/binkp_config.h"
#include "recvzip/binkp/flow_file.h"

namespace fs = std::filesystem;

namespace {

// A busy flag older than this outlasts any session: its binkd has gone.
constexpr auto kStaleBusyFlag = std::chrono::hours(1);

// The process number in a busy flag that recvzip.exe made, or 0.
int32_t RecvzipFlagMaker(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char text[32];
  in.read(text, sizeof text);
  return RecvzipFlagProcess(text, static_cast<int>(in.gcount()));
}

void CheckBusyFlags(const std::string& outboundHost) {
  std::error_code error;
  const auto now = fs::file_time_type::clock::now();
  int flags = 0;
  for (fs::recursive_directory_iterator it(outboundHost, error), end; !error && it != end;
       it.increment(error)) {
    if (it.depth() > 1 || !it->is_regular_file(error)) continue;
    const std::string name = it->path().filename().string();
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".bsy") != 0) continue;
    ++flags;
    const auto age = now - fs::last_write_time(it->path(), error);
    if (error) continue;
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(age).count();
    const int32_t maker = RecvzipFlagMaker(it->path().string());
    if (maker != 0 && !DosProcessRuns(maker)) {
      Problem(it->path().string(),
              "a busy flag of recvzip.exe process " + std::to_string(maker) +
                  ", which has ended (stopped outright): binkd does not call that node while "
                  "it is there; the next recvzip.exe for that node takes it over",
              "remove it (or set binkd's kill-dead-bsy)");
    } else if (age > kStaleBusyFlag) {
      Problem(it->path().string(),
              "a busy flag " + std::to_string(hours) +
                  " hours old, older than any session: neither binkd nor recvzip.exe works on "
                  "that node's lists while it is there",
              "remove it once no binkd runs (or set binkd's kill-old-bsy)");
    } else {
      Ok(it->path().string(), "a busy flag of a session running now");
    }
  }
  if (flags == 0) Ok("busy flags", "none in " + outboundHost);
}

// The files that the flow files of the outbound (and of its point and zone outbounds) still
// list to be sent, as host paths.
std::set<std::string> ListedToSend(const std::string& outboundHost) {
  std::set<std::string> listed;
  std::error_code error;
  for (fs::recursive_directory_iterator it(outboundHost, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (it.depth() > 1 || !it->is_regular_file(error) || name.size() < 4 ||
        name.compare(name.size() - 2, 2, "lo") != 0 || name[name.size() - 4] != '.') {
      continue;
    }
    std::ifstream in(it->path());
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // A line that binkd has marked sent begins with '~'; '^', '#' and '-' say what to do with
      // the file after sending.
      if (line.empty() || line[0] == '~') continue;
      if (line[0] == '^' || line[0] == '#' || line[0] == '-') line.erase(0, 1);
      listed.insert(line);
    }
  }
  return listed;
}

// The spool holds a copy of each file queued for binkd until binkd has sent it; a copy that no
// flow file lists was left by a recvzip.exe run stopped before it listed it, and nothing sends
// or removes it.
void CheckSpool(const Node& node, const std::string& outboundHost) {
  std::string spoolHost;
  if (HostOf(node.Block.NetworkDir + "SPOOL", spoolHost) != kDosOk) return;
  const std::set<std::string> listed = ListedToSend(outboundHost);
  std::error_code error;
  int waiting = 0;
  int strays = 0;
  for (fs::recursive_directory_iterator it(spoolHost, error), end; !error && it != end;
       it.increment(error)) {
    if (it.depth() != 1 || !it->is_regular_file(error)) continue;
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;  // a copy being written
    if (listed.count(it->path().string()) != 0) {
      ++waiting;
      continue;
    }
    ++strays;
    const std::string to = it->path().parent_path().filename().string();
    Problem(it->path().string(),
            "a copy in the spool that no flow file lists (left by a recvzip.exe run that was "
            "stopped before it listed it): nothing sends or removes it",
            "remove it, unless a recvzip.exe runs now; if node " + to +
                " lacks that file, send it again (parlowen-resend)");
  }
  if (strays == 0)
    Ok("spool " + spoolHost, std::to_string(waiting) + " copy(ies) waiting for binkd");
}

// The arrivals recvzip.exe -i holds in the NSV directory while a different file has their name
// there: each waits until that file is moved away.
void CheckHeldArrivals(const Node& node) {
  if (!node.NsvThere) return;
  std::error_code error;
  std::set<std::string> held;
  for (fs::directory_iterator it(node.NsvHost, error), end; !error && it != end;
       it.increment(error)) {
    Joined name;
    const std::string entry = it->path().filename().string();
    if (entry.size() < 200 && IsHeldArrivalName(entry.c_str(), name)) held.insert(entry);
  }
  for (const std::string& entry : held) {
    Joined name;
    IsHeldArrivalName(entry.c_str(), name);
    Problem(node.Block.NsvDir + entry,
            std::string("an arrival of ") + name.CStr() +
                " that recvzip.exe -i holds: a different " + name.CStr() +
                " is in the NSV directory",
            std::string("move that ") + name.CStr() +
                " away (the next recvzip.exe -i moves this one in), or delete this copy");
  }
}

}  // namespace

void CheckBinkp(const Node& node) {
  CheckHeldArrivals(node);
  const Joined networkDir = node.Block.NetworkDir.c_str();
  const std::string path = BinkpConfigPath(networkDir).CStr();
  static BinkpConfig config;
  Joined error;
  if (!ReadBinkpConfig(networkDir, config, error)) {
    Problem(path, error.CStr(), "correct that line (see recvzip.exe(1))");
    return;
  }
  Ok(path, "address " + std::string(FtnAddressText(config.Self).CStr()) + ", outbound " +
               config.Outbound.CStr());
  std::string outboundHost;
  if (CheckDirectory("outbound", config.Outbound.CStr(), "the outbound line of " + path, false,
                     outboundHost)) {
    CheckBusyFlags(outboundHost);
    CheckSpool(node, outboundHost);
  }
  if (config.RouteCount == 0) {
    Problem(path, "no node line: -s and -p to any node fail",
            "add a line \"node NUMBER ZONE:NET/NODE\" for each node files go to");
    return;
  }
  std::string routes;
  for (int i = 0; i < config.RouteCount; ++i) {
    routes += (i == 0 ? "" : ", ") + std::to_string(config.Routes[i].Number) + " (" +
              FtnAddressText(config.Routes[i].Address).CStr() + ")";
  }
  Ok(path, std::to_string(config.RouteCount) + " node line(s): " + routes);
}
