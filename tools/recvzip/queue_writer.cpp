// Writing one item into the network's queue: the whole item under a temporary name, then a
// rename to its queue name. The format is described in recvzip.h.
#include "core/numbers.h"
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

// The next sequence number as the counter file NEXT.SEQ holds it, or -1 when it is missing or
// holds anything but one decimal number. Reading one small file keeps a relay run's cost the same
// however long the queue is; listing the queue stays the fallback.
int64_t CounterValue(const Joined& counterPath) {
  int handle = kNoHandle;
  if (DosOpenRead(counterPath.CStr(), handle) != kDosOk) return -1;
  char text[24];
  int got = 0;
  int result = DosRead(handle, text, sizeof text, got);
  DosClose(handle);
  if (result != kDosOk || got == 0) return -1;
  int64_t number = 0;
  int digits = 0;
  for (int i = 0; i < got && text[i] != '\r' && text[i] != '\n'; ++i) {
    if (text[i] < '0' || text[i] > '9' || digits == 8) return -1;
    number = number * 10 + (text[i] - '0');
    ++digits;
  }
  return digits > 0 ? number : -1;
}

// True when a queue file of that sequence number (.ITM or .TMP) is already there.
bool SequenceTaken(const Joined& networkDir, const Joined& digits) {
  DosSearchRec found;
  return DosFindFirst((networkDir + digits + "." + kItemExtension).CStr(), kAttrArchive, found) ==
             kDosOk ||
         DosFindFirst((networkDir + digits + "." + kPartialItemExtension).CStr(), kAttrArchive,
                      found) == kDosOk;
}

// Stores the next sequence number: written whole beside the counter, then renamed over it.
int StoreCounter(const Joined& networkDir, const Joined& text) {
  const Joined temporary = networkDir + "NEXT.$$$";
  int handle = kNoHandle;
  int result = DosCreate(temporary.CStr(), handle);
  if (result != kDosOk) return result;
  const Joined line = text + "\r\n";
  result = DosWrite(handle, line.Data(), line.Length());
  int closed = DosClose(handle);
  if (result == kDosOk) result = closed;
  if (result == kDosOk) result = DosRename(temporary.CStr(), (networkDir + "NEXT.SEQ").CStr());
  if (result != kDosOk) DosDelete(temporary.CStr());
  return result;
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
  // The counter names the next number; when it is missing, damaged or names a number already in
  // use (a run that stopped between the two), the queue itself is listed.
  int64_t highest = CounterValue(block.NetworkDir + "NEXT.SEQ") - 1;
  if (highest < 0 || highest >= 99999999 ||
      SequenceTaken(block.NetworkDir, EightDigits(highest + 1))) {
    highest = 0;
    if (!HighestSequence(block.NetworkDir + "*." + kItemExtension, highest) ||
        !HighestSequence(block.NetworkDir + "*." + kPartialItemExtension, highest)) {
      error = "Recvzip: cannot search the network directory " + block.NetworkDir;
      return false;
    }
  }
  if (highest >= 99999999) {
    error = Joined("Recvzip: the network's queue is full");
    return false;
  }
  Joined digits = EightDigits(highest + 1);
  // The counter moves on before the item is written: a run that stops in between leaves a gap in
  // the numbers, never two items of one number.
  result = StoreCounter(block.NetworkDir, DecimalText(highest + 2));
  if (result != kDosOk) {
    error =
        "Recvzip: cannot write the queue counter in " + block.NetworkDir + DosErrorSuffix(result);
    return false;
  }
  Joined temporary = block.NetworkDir + digits + "." + kPartialItemExtension;
  Joined queued = block.NetworkDir + digits + "." + kItemExtension;

  Joined envelope = Joined(kItemMark) + "\r\nTO " + DecimalText(static_cast<int64_t>(to)) +
                    "\r\nFROM " + DecimalText(static_cast<int64_t>(block.ThisNode)) + "\r\nKIND " +
                    KindField(kind) + "\r\nNAME " + name + "\r\nSEQUENCE " +
                    DecimalText(static_cast<int64_t>(highest + 1)) + "\r\nSIZE " +
                    DecimalText(size) + "\r\n\r\n";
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
