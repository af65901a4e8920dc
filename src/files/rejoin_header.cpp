// The rejoin header: the name of the file to rebuild, its size and its checks, sent with the
// parts.
#include "files/rejoin_header.h"

#include "core/numbers.h"
#include "files/file_lines.h"

namespace {

// Every line of the header ends in CR LF.
constexpr int32_t kLineEnd = 2;

}  // namespace

void WriteRejoinHeader(const Joined& path, const Joined& nameLine, int32_t size,
                       const TransferChecks* checks) {
  CreateOutFile(path);
  PutTextLine(nameLine);
  PutNumberLine(size);
  if (checks != nullptr) PutTransferChecks(*checks);
  CloseOutFile();
}

int32_t RejoinHeaderLength(const Joined& nameLine, int32_t size, const TransferChecks* checks) {
  int32_t length =
      nameLine.Length() + kLineEnd + NumberToText(size, Joined::kCapacity).Length() + kLineEnd;
  if (checks == nullptr) return length;
  length += FileCheckLine(checks->File).Length() + kLineEnd;
  for (int n = 0; n < checks->Parts; ++n) {
    length += PartCheckLine(n, checks->Part[n]).Length() + kLineEnd;
  }
  if (!checks->Identity.Empty()) length += IdentityLine(checks->Identity, checks->From).Length() + kLineEnd;
  return length;
}
