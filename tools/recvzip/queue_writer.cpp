// Writing one item into the network's queue: a queue number taken by creating its temporary
// file, the whole item written there, then renamed to its queue name without replacing
// anything. Many runs may queue at once. The format is described in common/queue_item.h.
#include "recvzip/queue_writer.h"

#include "common/tool_io.h"
#include "core/numbers.h"
#include "platform/dos.h"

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

// How many queue numbers a run tries past the first before it gives up: every run queueing
// beside it, and every run that stopped half-way, holds one number.
constexpr int kClaimTries = 1000;
constexpr int64_t kHighestNumber = 99999999;

// True when a regular file of that name is there.
bool ItemThere(const Joined& path) {
  DosSearchRec found;
  return DosFindFirst(path.CStr(), kAttrArchive, found) == kDosOk;
}

// True when a queue file of that sequence number (.ITM or .TMP) is already there.
bool SequenceTaken(const Joined& networkDir, const Joined& digits) {
  return ItemThere(networkDir + digits + "." + kItemExtension) ||
         ItemThere(networkDir + digits + "." + kPartialItemExtension);
}

// Stores the next sequence number: written whole under a name of the number this run holds
// (NNNNNNNN.$$$, so that no other run writes it), then renamed over the counter.
int StoreCounter(const Joined& networkDir, const Joined& heldDigits, const Joined& text) {
  const Joined temporary = networkDir + heldDigits + ".$$$";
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

// A source of up to this many bytes (a part, a message) is read once: counted into the buffer,
// and the item written from it.
constexpr int kWholeSourceMax = 65536;
char gWholeSource[kWholeSourceMax];

// Writes the envelope and then exactly `size` bytes of the source into the open item file: from
// the buffer when the count kept the source whole, else read again.
int WriteItem(int item, const Joined& envelope, const Joined& sourcePath, int64_t size,
              bool whole) {
  int result = DosWrite(item, envelope.Data(), envelope.Length());
  if (result != kDosOk) return result;
  if (whole) return size > 0 ? DosWrite(item, gWholeSource, static_cast<int>(size)) : kDosOk;
  int source = kNoHandle;
  result = DosOpenRead(sourcePath.CStr(), source);
  if (result != kDosOk) return result;
  // A part (30720 bytes) in one read, and the read that finds its end.
  char buffer[32768];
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

// Takes a queue number, from `number` on: the number whose temporary file this run creates
// while no item of that number is queued. An item published while its temporary file was
// being created (the other run renamed it an instant before) sends this run on to the next
// number. Gives 0 with the number and the open temporary file, 80 when no number is free, else
// the DOS error of the create. firstFree: the caller has just found no item of `number` queued.
int ClaimNumber(const Joined& networkDir, int64_t& number, int& handle, bool firstFree) {
  for (int tries = 0; tries < kClaimTries && number <= kHighestNumber; ++tries, ++number) {
    const Joined digits = EightDigits(number);
    const Joined queued = networkDir + digits + "." + kItemExtension;
    if (!(tries == 0 && firstFree) && ItemThere(queued)) continue;
    const Joined temporary = networkDir + digits + "." + kPartialItemExtension;
    int result = DosCreateNew(temporary.CStr(), handle);
    if (result == kDosFileExists) continue;
    if (result != kDosOk) return result;
    if (!ItemThere(queued)) return kDosOk;
    DosClose(handle);
    handle = kNoHandle;
    DosDelete(temporary.CStr());
  }
  return kDosFileExists;
}

// Whether a registry line of node `to` is among the bytes read so far; `line` keeps the state
// between the pieces of the file: the digits of the current line's first word, -1 past it.
bool ListsNode(const char* bytes, int count, int32_t to, int32_t& line) {
  for (int i = 0; i < count; ++i) {
    const char c = bytes[i];
    if (c == '\n') {
      line = 0;
    } else if (line < 0) {
      continue;
    } else if (c >= '0' && c <= '9' && line <= 65535) {
      line = line * 10 + (c - '0');
    } else {
      if (c == ' ' && line == to) return true;
      line = -1;
    }
  }
  return false;
}

}  // namespace

int RegistryListsNode(const Joined& networkDir, int32_t to, bool& listed) {
  listed = false;
  int handle = kNoHandle;
  int result = DosOpenRead((networkDir + kRegistryName).CStr(), handle);
  if (result != kDosOk) return result;
  char bytes[4096];
  int32_t line = 0;
  for (;;) {
    int got = 0;
    result = DosRead(handle, bytes, sizeof bytes, got);
    if (result != kDosOk || got == 0) break;
    listed = ListsNode(bytes, got, to, line);
    if (listed) break;
  }
  const int closed = DosClose(handle);
  return result != kDosOk ? result : closed;
}

bool QueueItem(const NodeConfig& node, int32_t to, ItemKind kind, const Joined& name,
               const Joined& sourcePath, Joined& error) {
  int64_t size = 0;
  bool whole = false;
  int result = CountBytesKeeping(sourcePath, gWholeSource, kWholeSourceMax, size, whole);
  if (result != kDosOk) {
    error = "Recvzip: cannot read " + sourcePath + DosErrorSuffix(result);
    return false;
  }
  // The directory search takes patterns of at most 79 characters.
  if (node.NetworkDir.Length() + 12 > 79) {
    error = "Recvzip: the network directory " + node.NetworkDir + " is too long";
    return false;
  }
  // The counter names the next number; when it is missing, damaged or names a number already in
  // use (another run's, or one that stopped between the two), the queue itself is listed.
  int64_t highest = CounterValue(node.NetworkDir + "NEXT.SEQ") - 1;
  const bool counted = highest >= 0 && highest < kHighestNumber &&
                       !SequenceTaken(node.NetworkDir, EightDigits(highest + 1));
  if (!counted) {
    highest = 0;
    if (!HighestSequence(node.NetworkDir + "*." + kItemExtension, highest) ||
        !HighestSequence(node.NetworkDir + "*." + kPartialItemExtension, highest)) {
      error = "Recvzip: cannot search the network directory " + node.NetworkDir;
      return false;
    }
  }
  int64_t number = highest + 1;
  int item = kNoHandle;
  result = ClaimNumber(node.NetworkDir, number, item, counted);
  if (result == kDosFileExists) {
    error = "Recvzip: the network's queue in " + node.NetworkDir + " has no free number";
    return false;
  }
  if (result != kDosOk) {
    error = "Recvzip: cannot create a queue item in " + node.NetworkDir + DosErrorSuffix(result);
    return false;
  }
  Joined digits = EightDigits(number);
  Joined temporary = node.NetworkDir + digits + "." + kPartialItemExtension;
  Joined queued = node.NetworkDir + digits + "." + kItemExtension;
  // The counter moves on before the item is written, so that the next run starts past it.
  result = StoreCounter(node.NetworkDir, digits, DecimalText(number + 1));
  if (result != kDosOk) {
    DosClose(item);
    DosDelete(temporary.CStr());
    error =
        "Recvzip: cannot write the queue counter in " + node.NetworkDir + DosErrorSuffix(result);
    return false;
  }

  Joined envelope = Joined(kItemMark) + "\r\nTO " + DecimalText(static_cast<int64_t>(to)) +
                    "\r\nFROM " + DecimalText(static_cast<int64_t>(node.ThisNode)) + "\r\nKIND " +
                    KindField(kind) + "\r\nNAME " + name + "\r\nSEQUENCE " + DecimalText(number) +
                    "\r\nSIZE " + DecimalText(size) + "\r\n\r\n";
  result = WriteItem(item, envelope, sourcePath, size, whole);
  int closed = DosClose(item);
  if (result == kDosOk) result = closed;
  if (result == kDosOk) result = DosRenameNew(temporary.CStr(), queued.CStr());
  if (result != kDosOk) {
    DosDelete(temporary.CStr());
    error = "Recvzip: cannot queue " + sourcePath + " in " + node.NetworkDir +
            (result == kDosFileExists ? Joined(": another item took its number " + digits)
                                      : DosErrorSuffix(result));
    return false;
  }
  return true;
}

bool QueueOnSimulatedNetwork(const NodeConfig& node, int32_t to, ItemKind kind, const Joined& name,
                             const Joined& sourcePath, Joined& error) {
  // Only to a node of the registry: an item for any other node would wait in the queue for ever.
  bool listed = false;
  const int result = RegistryListsNode(node.NetworkDir, to, listed);
  const Joined registry = node.NetworkDir + kRegistryName;
  if (result != kDosOk) {
    error = "Recvzip: cannot read the network's registry " + registry + DosErrorSuffix(result) +
            ": is " + node.NetworkDir + " a network (relaynet init)?";
    return false;
  }
  if (!listed) {
    error = "Recvzip: node " + DecimalText(static_cast<int64_t>(to)) +
            " is not on the network: " + registry +
            " has no line for it (relaynet node adds one); nothing queued";
    return false;
  }
  return QueueItem(node, to, kind, name, sourcePath, error);
}
