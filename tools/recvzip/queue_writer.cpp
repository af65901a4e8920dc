// Writing one item into the network's queue: the whole item under a temporary name, then a
// rename to its queue name. The format is described in recvzip.h.
#include "platform/dos.h"
#include "recvzip/recvzip.h"

namespace {

// A queue file's name in the directory search record: NNNNNNNN.ITM or NNNNNNNN.TMP.
int64_t SequenceOfName(const char* name) {
  int64_t number = 0;
  for (int i = 0; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    number = number * 10 + (name[i] - '0');
  }
  return name[8] == '.' ? number : -1;
}

// The highest sequence number among the files of the pattern; false when the directory is
// missing or cannot be searched.
bool HighestSequence(const Joined& pattern, int64_t& highest) {
  DosSearchRec found;
  int result = DosFindFirst(pattern.CStr(), kAttrArchive, found);
  while (result == kDosOk) {
    int64_t number = SequenceOfName(found.Name);
    if (number > highest) highest = number;
    result = DosFindNext(found);
  }
  return result == kDosFileNotFound || result == kDosNoMoreFiles;
}

Joined EightDigits(int64_t number) {
  Joined digits = DecimalText(static_cast<int64_t>(number));
  Joined padded;
  for (int i = digits.Length(); i < 8; ++i) padded.Append('0');
  padded.Append(digits);
  return padded;
}

// Writes the envelope and then exactly `size` bytes of the source into the open item file.
int WriteItem(int item, const Joined& envelope, const Joined& sourcePath, int64_t size) {
  int result = DosWrite(item, envelope.Data(), envelope.Length());
  if (result != kDosOk) return result;
  int source = kNoHandle;
  result = DosOpenRead(sourcePath.CStr(), source);
  if (result != kDosOk) return result;
  char buffer[4096];
  int64_t copied = 0;
  for (;;) {
    int got = 0;
    result = DosRead(source, buffer, sizeof buffer, got);
    if (result != kDosOk || got == 0) break;
    copied += got;
    if (copied > size) break;
    result = DosWrite(item, buffer, got);
    if (result != kDosOk) break;
  }
  int closed = DosClose(source);
  if (result != kDosOk) return result;
  if (closed != kDosOk) return closed;
  return copied == size ? kDosOk : kDosDiskWriteError;
}

}  // namespace

bool QueueItem(const RelayBlock& block, int32_t to, ItemKind kind, const Joined& name,
               const Joined& sourcePath, Joined& error) {
  int64_t size = 0;
  int result = CountBytes(sourcePath, size);
  if (result != kDosOk) {
    error = "Recvzip: cannot read " + sourcePath + DosErrorSuffix(result);
    return false;
  }
  // The directory search takes patterns of at most 79 characters.
  if (block.NetworkDir.Length() + 12 > 79) {
    error = "Recvzip: the network directory " + block.NetworkDir + " is too long";
    return false;
  }
  int64_t highest = 0;
  if (!HighestSequence(block.NetworkDir + "*.ITM", highest) ||
      !HighestSequence(block.NetworkDir + "*.TMP", highest)) {
    error = "Recvzip: cannot search the network directory " + block.NetworkDir;
    return false;
  }
  if (highest >= 99999999) {
    error = Joined("Recvzip: the network's queue is full");
    return false;
  }
  Joined digits = EightDigits(highest + 1);
  Joined temporary = block.NetworkDir + digits + ".TMP";
  Joined queued = block.NetworkDir + digits + ".ITM";

  Joined envelope = "RELAYNET ITEM\r\nTO " + DecimalText(static_cast<int64_t>(to)) + "\r\nFROM " +
                    DecimalText(static_cast<int64_t>(block.ThisNode)) +
                    (kind == ItemKind::Mail ? "\r\nKIND MAIL" : "\r\nKIND FILE") + "\r\nNAME " +
                    name + "\r\nSEQUENCE " + DecimalText(static_cast<int64_t>(highest + 1)) +
                    "\r\nSIZE " + DecimalText(size) + "\r\n\r\n";
  int item = kNoHandle;
  result = DosCreate(temporary.CStr(), item);
  if (result != kDosOk) {
    error = "Recvzip: cannot create " + temporary + DosErrorSuffix(result);
    return false;
  }
  result = WriteItem(item, envelope, sourcePath, size);
  int closed = DosClose(item);
  if (result == kDosOk) result = closed;
  if (result == kDosOk) result = DosRename(temporary.CStr(), queued.CStr());
  if (result != kDosOk) {
    DosDelete(temporary.CStr());
    error =
        "Recvzip: cannot queue " + sourcePath + " in " + block.NetworkDir + DosErrorSuffix(result);
    return false;
  }
  return true;
}
