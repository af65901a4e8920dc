// The Binkley-style outbound: list names, the busy flag and the flow file (see flow_file.h).
#include "recvzip/binkp/flow_file.h"

#include <cstdint>
#include <cstring>

#include "common/tool_io.h"
#include "core/environment.h"
#include "core/numbers.h"
#include "platform/dos.h"

namespace {

Joined Hex(uint32_t value, int digits) {
  static const char kDigits[] = "0123456789abcdef";
  Joined text;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    text.Append(kDigits[(value >> shift) & 15]);
  return text;
}

bool IsPrefix(char c) {
  return c == '^' || c == '#' || c == '~' || c == '-' || c == '!' || c == '@';
}

// Copies the file at `from` into the open handle; lastByte gets its last byte (0 when empty).
int CopyInto(int to, const Joined& from, char& lastByte) {
  lastByte = 0;
  int source = kNoHandle;
  int result = DosOpenRead(from.CStr(), source);
  if (result == kDosFileNotFound) return kDosOk;
  if (result != kDosOk) return result;
  char buffer[4096];
  for (;;) {
    int got = 0;
    result = DosRead(source, buffer, sizeof buffer, got);
    if (result != kDosOk || got == 0) break;
    lastByte = buffer[got - 1];
    result = DosWrite(to, buffer, got);
    if (result != kDosOk) break;
  }
  int closed = DosClose(source);
  return result != kDosOk ? result : closed;
}

// What follows the process number in the busy flags recvzip.exe makes.
constexpr const char* kFlagMaker = " recvzip.exe";

// The process number in the recvzip.exe flag at `path`, or 0 (no such file, another's flag).
int32_t FlagProcess(const Joined& path) {
  int handle = kNoHandle;
  if (DosOpenRead(path.CStr(), handle) != kDosOk) return 0;
  char text[32];
  int got = 0;
  const int result = DosRead(handle, text, sizeof text, got);
  DosClose(handle);
  return result == kDosOk ? RecvzipFlagProcess(text, got) : 0;
}

// Writes this run's text into the flag it has just made; a flag that cannot say whose it is is
// removed again (the DOS error).
int WriteOwnFlag(const Joined& flag, int handle) {
  const Joined text = BusyFlagText(DosProcessId());
  int result = DosWrite(handle, text.CStr(), text.Length());
  const int closed = DosClose(handle);
  if (result == kDosOk) result = closed;
  if (result != kDosOk) DosDelete(flag.CStr());
  return result;
}

// Removes the place's busy flag when a recvzip.exe made it whose process has ended (stopped
// outright, it could not remove it). The flag is first moved aside under a name of this run's
// own and judged there, so that of two runs removing one stale flag at once, neither removes the
// flag the other has just made: a flag found aside that is not the stale one goes back.
bool RemoveFlagOfEndedRun(const OutboundPlace& place) {
  const Joined flag = BusyFlagPath(place);
  const int32_t maker = FlagProcess(flag);
  if (maker == 0 || DosProcessRuns(maker)) return false;
  const Joined aside = place.Dir + "\\" + Hex(static_cast<uint32_t>(DosProcessId()), 8) + ".bsz";
  if (DosRenameNew(flag.CStr(), aside.CStr()) != kDosOk) return false;
  if (FlagProcess(aside) == maker) return DosDelete(aside.CStr()) == kDosOk;
  if (DosRenameNew(aside.CStr(), flag.CStr()) != kDosOk) DosDelete(aside.CStr());
  return false;
}

}  // namespace

OutboundPlace PlaceOf(const Joined& outbound, const FtnAddress& self, const FtnAddress& to) {
  OutboundPlace place;
  place.Dir = outbound;
  if (to.Zone != self.Zone) place.Dir = outbound + "." + Hex(to.Zone, 3);
  Joined node = Hex(to.Net, 4) + Hex(to.Node, 4);
  if (to.Point != 0) {
    place.Dir = place.Dir + "\\" + node + ".pnt";
    place.Base = Hex(to.Point, 8);
  } else {
    place.Base = node;
  }
  return place;
}

int MakePlaceDirs(const Joined& outbound, const OutboundPlace& place) {
  // The outbound, then each directory below or beside it that the place adds.
  DosHostName first;
  int count = 0;
  int result = DosNextHostNames(outbound.CStr(), "", "", &first, 1, count);
  if (result != kDosOk) return result;
  Joined dir;
  for (int i = 0; i <= place.Dir.Length(); ++i) {
    if (i == place.Dir.Length() || (place.Dir[i] == '\\' && i > outbound.Length())) {
      if (dir.Length() > outbound.Length()) {
        result = DosMakeDir(dir.CStr());
        if (result != kDosOk && result != kDosAccessDenied) return result;
      }
    }
    if (i < place.Dir.Length()) dir.Append(place.Dir[i]);
  }
  return kDosOk;
}

Joined BusyFlagPath(const OutboundPlace& place) {
  return ListPath(place, "bsy");
}

Joined ListPath(const OutboundPlace& place, const char* extension) {
  return place.Dir + "\\" + place.Base + "." + extension;
}

int BusyWaitSeconds() {
  constexpr int kDefaultSeconds = 10;
  constexpr int kLongestSeconds = 3600;
  const Joined text = EnvironmentValue("PARLOWEN_BSY_WAIT");
  if (text.Empty()) return kDefaultSeconds;
  int seconds = 0;
  for (int i = 0; i < text.Length(); ++i) {
    if (text[i] < '0' || text[i] > '9') return kDefaultSeconds;
    seconds = seconds * 10 + (text[i] - '0');
    if (seconds > kLongestSeconds) return kDefaultSeconds;
  }
  return seconds;
}

Joined BusyFlagText(int32_t id) {
  return DecimalText(id) + kFlagMaker + "\n";
}

int32_t RecvzipFlagProcess(const char* text, int length) {
  int64_t id = 0;
  int i = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    id = id * 10 + (text[i] - '0');
    if (id > INT32_MAX) return 0;
  }
  if (i == 0) return 0;
  const int makerLength = static_cast<int>(std::strlen(kFlagMaker));
  if (length - i < makerLength || std::memcmp(text + i, kFlagMaker, makerLength) != 0) return 0;
  i += makerLength;
  if (i < length && text[i] == '\r') ++i;
  if (i < length && text[i] == '\n') ++i;
  return i == length ? static_cast<int32_t>(id) : 0;
}

int TakeBusyFlag(const OutboundPlace& place) {
  const Joined flag = BusyFlagPath(place);
  const int tries = BusyWaitSeconds() * (1000 / kBusyRetryMilliseconds) + 1;
  for (int attempt = 1;; ++attempt) {
    int handle = kNoHandle;
    int result = DosCreateNew(flag.CStr(), handle);
    if (result == kDosOk) return WriteOwnFlag(flag, handle);
    if (result != kDosFileExists) return result;
    if (RemoveFlagOfEndedRun(place)) continue;
    if (attempt >= tries) return result;
    DosPause(kBusyRetryMilliseconds);
  }
}

int ReleaseBusyFlag(const OutboundPlace& place) {
  return DosDelete(BusyFlagPath(place).CStr());
}

int AddToFlowFile(const OutboundPlace& place, const char* hostPath) {
  const Joined list = ListPath(place, "flo");
  const Joined temporary = ListPath(place, "$$$");
  int handle = kNoHandle;
  int result = DosCreate(temporary.CStr(), handle);
  if (result != kDosOk) return result;
  char lastByte = 0;
  result = CopyInto(handle, list, lastByte);
  if (result == kDosOk && lastByte != 0 && lastByte != '\n') result = DosWrite(handle, "\r\n", 2);
  if (result == kDosOk) result = DosWrite(handle, "^", 1);
  if (result == kDosOk)
    result = DosWrite(handle, hostPath, static_cast<int>(std::strlen(hostPath)));
  if (result == kDosOk) result = DosWrite(handle, "\r\n", 2);
  return FinishReplacement(handle, result, temporary, list);
}

bool FlowFileNames(const OutboundPlace& place, const char* hostPath) {
  int handle = kNoHandle;
  if (DosOpenRead(ListPath(place, "flo").CStr(), handle) != kDosOk) return false;
  const int pathLength = static_cast<int>(std::strlen(hostPath));
  // One line at a time; a line longer than the buffer can never be the path.
  char line[4200];
  int length = 0;
  bool overlong = false;
  bool named = false;
  char buffer[4096];
  for (;;) {
    int got = 0;
    bool atEnd = DosRead(handle, buffer, sizeof buffer, got) != kDosOk || got == 0;
    for (int i = 0; i < got || (atEnd && i == got); ++i) {
      if (i < got && buffer[i] != '\n') {
        if (length < static_cast<int>(sizeof line)) {
          line[length++] = buffer[i];
        } else {
          overlong = true;
        }
        continue;
      }
      if (length > 0 && line[length - 1] == '\r') --length;
      int start = (length > 0 && IsPrefix(line[0])) ? 1 : 0;
      named = named || (!overlong && length - start == pathLength &&
                        std::memcmp(line + start, hostPath, static_cast<size_t>(pathLength)) == 0);
      length = 0;
      overlong = false;
    }
    if (atEnd || named) break;
  }
  DosClose(handle);
  return named;
}
