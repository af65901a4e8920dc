// Moving binkd's finished arrivals into the NSV directory (see arrivals.h).
#include "recvzip/binkp/arrivals.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/dos_name.h"
#include "common/host_listing.h"
#include "common/tool_io.h"
#include "platform/dos.h"

namespace {

// The DOS name an arrival stands for, in capitals: its host name without the number binkd adds
// to a taken name; empty when that is no 8.3 name.
Joined ArrivalName(const char* hostName) {
  int length = static_cast<int>(std::strlen(hostName));
  int digits = 0;
  while (digits < length && hostName[length - 1 - digits] >= '0' &&
         hostName[length - 1 - digits] <= '9') {
    ++digits;
  }
  int dots = 0;
  for (int i = 0; i < length; ++i) dots += hostName[i] == '.';
  // NAME.EXT.N: two dots, the last followed by digits only.
  if (dots == 2 && digits > 0 && digits < length && hostName[length - 1 - digits] == '.') {
    length -= digits + 1;
  }
  return PlainDosName(hostName, length);
}

bool EndsWith(const Joined& name, const char* extension) {
  int length = static_cast<int>(std::strlen(extension));
  return name.Length() > length && std::memcmp(name.Data() + name.Length() - length, extension,
                                               static_cast<size_t>(length)) == 0;
}

// Whether the two files hold the same bytes.
bool SameBytes(const Joined& a, const Joined& b) {
  int first = kNoHandle;
  int second = kNoHandle;
  bool same = DosOpenRead(a.CStr(), first) == kDosOk && DosOpenRead(b.CStr(), second) == kDosOk;
  char one[4096];
  char two[4096];
  while (same) {
    int gotOne = 0;
    int gotTwo = 0;
    if (DosRead(first, one, sizeof one, gotOne) != kDosOk) same = false;
    // Read the second file up to as many bytes as the first gave.
    while (same && gotTwo < gotOne) {
      int got = 0;
      if (DosRead(second, two + gotTwo, gotOne - gotTwo, got) != kDosOk || got == 0) same = false;
      gotTwo += got;
    }
    if (!same) break;
    if (gotOne == 0) {
      int got = 0;
      same = DosRead(second, two, 1, got) == kDosOk && got == 0;
      break;
    }
    same = std::memcmp(one, two, static_cast<size_t>(gotOne)) == 0;
  }
  if (first != kNoHandle) DosClose(first);
  if (second != kNoHandle) DosClose(second);
  return same;
}

Joined InboundDir(const Joined& inbound) {
  Joined dir = inbound;
  if (!dir.Empty() && dir[0] == '/') {
    char dos[kDosPathMax + 1];
    if (DosPathFromHost(inbound.CStr(), dos, sizeof dos) != kDosOk) return Joined();
    dir = dos;
  }
  while (dir.Length() > 3 && dir.Last() == '\\') dir.Assign(dir.Data(), dir.Length() - 1);
  return dir;
}

}  // namespace

bool IsLeftInInbound(const Joined& name) {
  if (name.Empty()) return true;
  for (const char* extension : {".PKT", ".TIC", ".REQ", ".DT", ".HR"}) {
    if (EndsWith(name, extension)) return true;
  }
  // A mail bundle: the day of the week and a digit or a letter (.SU0, .MOA, .fr9).
  const int dot = name.Length() - 4;
  if (dot < 1 || name[dot] != '.') return false;
  const char last = name[dot + 3];
  if (!((last >= '0' && last <= '9') || (last >= 'A' && last <= 'Z'))) return false;
  for (const char* day : {"SU", "MO", "TU", "WE", "TH", "FR", "SA"}) {
    if (name[dot + 1] == day[0] && name[dot + 2] == day[1]) return true;
  }
  return false;
}

namespace {

// Takes in one arrival; false when a move or a removal failed.
bool TakeIn(const Joined& dir, const char* hostName, const Joined& nsvDir) {
  const Joined name = ArrivalName(hostName);
  if (IsLeftInInbound(name)) return true;
  const Joined arrival = dir + "\\" + hostName;
  const Joined target = nsvDir + name;
  int result = DosRenameNew(arrival.CStr(), target.CStr());
  if (result == kDosOk) {
    ConsoleLine("Recvzip: " + name + " arrived in " + nsvDir);
    return true;
  }
  if (result != kDosFileExists) {
    ConsoleLine("Recvzip: cannot move " + arrival + " into " + nsvDir + DosErrorSuffix(result));
    return false;
  }
  if (!SameBytes(arrival, target)) {
    ConsoleLine("Recvzip: " + Joined(hostName) + " waits in " + dir + ": a different " + name +
                " is in " + nsvDir);
    return true;
  }
  result = DosDelete(arrival.CStr());
  if (result != kDosOk) {
    ConsoleLine("Recvzip: cannot remove " + arrival + ", a second copy of " + target +
                DosErrorSuffix(result));
    return false;
  }
  ConsoleLine("Recvzip: " + name + " arrived again, the same bytes as " + target +
              ": the second copy is removed");
  return true;
}

}  // namespace

int TakeInArrivals(const Joined& nsvDir, const Joined& inbound) {
  const Joined dir = InboundDir(inbound);
  if (dir.Empty()) {
    ConsoleLine("Recvzip: " + inbound + " lies on no mapped drive");
    return 1;
  }
  // binkd's inbound must be its own: in the NSV directory its partial files, netmail packets and
  // the arrivals it renames for a name taken would lie among the parts for ever.
  if (DosSameDirectory(dir.CStr(), nsvDir.CStr())) {
    ConsoleLine("Recvzip: the inbound " + inbound + " is the NSV directory " + nsvDir +
                ": give binkd an inbound of its own (its inbound line, the hook's INBOUND); "
                "nothing taken in");
    return 1;
  }
  // One listing of the inbound: what arrives during the run waits for the next run.
  std::vector<std::string> names;
  const int result = ListHostNames(dir, names);
  if (result != kDosOk) {
    ConsoleLine("Recvzip: cannot read the inbound " + dir + DosErrorSuffix(result));
    return 1;
  }
  bool failed = false;
  for (const std::string& name : names) {
    // A name too long for a DOS path of the tool is no arrival of the relay's.
    if (name.size() > 200) continue;
    if (!TakeIn(dir, name.c_str(), nsvDir)) failed = true;
  }
  return failed ? 1 : 0;
}
