#include "recvzip/binkp_transport.h"

#include "common/tool_io.h"
#include "core/numbers.h"
#include "recvzip/binkp/binkp_queue.h"

namespace {

// A transfer's rejoin header: NAME.HDR.
bool IsRejoinHeader(const Joined& name) {
  const int length = name.Length();
  return length > 4 && name[length - 4] == '.' && name[length - 3] == 'H' &&
         name[length - 2] == 'D' && name[length - 1] == 'R';
}

}  // namespace

bool QueueOverBinkp(const NodeConfig& node, int32_t to, ItemKind kind, const Joined& name,
                    const Joined& sourcePath, Joined& error) {
  if (!QueueForBinkd(node.NetworkDir, to, kind, name, sourcePath, error)) return false;
  if (IsRejoinHeader(name)) {
    // Once a transfer: parlowen sends its header once (the whole send first, a staged
    // transfer's last step), where a line for each of its parts would bury the console.
    ConsoleLine("Recvzip: " + name + " queued; binkd will send it at its next session with node " +
                DecimalText(static_cast<int64_t>(to)));
  }
  return true;
}
