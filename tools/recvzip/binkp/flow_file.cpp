// The Binkley-style outbound: list names, the busy flag and the flow file (see flow_file.h).
#include "recvzip/binkp/flow_file.h"

#include <cstring>

#include "common/tool_io.h"
#include "core/environment.h"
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

int TakeBusyFlag(const OutboundPlace& place) {
  const Joined flag = BusyFlagPath(place);
  const int tries = BusyWaitSeconds() * (1000 / kBusyRetryMilliseconds) + 1;
  for (int attempt = 1;; ++attempt) {
    int handle = kNoHandle;
    int result = DosCreateNew(flag.CStr(), handle);
    if (result == kDosOk) return DosClose(handle);
    if (result != kDosFileExists || attempt >= tries) return result;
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
