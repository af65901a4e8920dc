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

namespace {

// The header's lines, in order, each given to `put`.
template <typename Put>
void EachHeaderLine(const Joined& nameLine, int32_t size, const TransferChecks* checks, Put put) {
  put(nameLine);
  put(NumberToText(size, Joined::kCapacity));
  if (checks == nullptr) return;
  put(FileCheckLine(checks->File));
  for (int n = 0; n < checks->Parts; ++n) put(PartCheckLine(n, checks->Part[n]));
  if (!checks->Identity.Empty()) put(IdentityLine(checks->Identity, checks->From));
}

}  // namespace

int32_t RejoinHeaderLength(const Joined& nameLine, int32_t size, const TransferChecks* checks) {
  int32_t length = 0;
  EachHeaderLine(nameLine, size, checks,
                 [&](const Joined& line) { length += line.Length() + kLineEnd; });
  return length;
}

int32_t RejoinHeaderBytes(const Joined& nameLine, int32_t size, const TransferChecks* checks,
                          char* text) {
  int32_t length = 0;
  EachHeaderLine(nameLine, size, checks, [&](const Joined& line) {
    for (int i = 0; i < line.Length(); ++i) text[length++] = line[i];
    text[length++] = '\r';
    text[length++] = '\n';
  });
  return length;
}
