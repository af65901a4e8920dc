// Moving binkd's finished arrivals into the NSV directory (see arrivals.h).
#include "recvzip/binkp/arrivals.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/dos_name.h"
#include "common/held_arrival.h"
#include "common/host_listing.h"
#include "common/tool_io.h"
#include "core/numbers.h"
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

bool IsDeviceName(const Joined& name) {
  int base = 0;
  while (base < name.Length() && name[base] != '.') ++base;
  Joined device;
  device.Append(name.Data(), base);
  for (const char* reserved : {"CON", "PRN", "AUX", "NUL", "CLOCK$"}) {
    if (device == reserved) return true;
  }
  return base == 4 &&
         (std::memcmp(name.Data(), "COM", 3) == 0 || std::memcmp(name.Data(), "LPT", 3) == 0) &&
         name[3] >= '1' && name[3] <= '9';
}

namespace {

// An arrival whose name is taken in NSV by a different file waits, but not in binkd's inbound:
// binkd takes a file offered under a name its inbound holds, of that size and time, for one it
// already has and skips it, so a wrong copy waiting there would keep out the right one. It is
// held in NSV as NAME.EXT.HELD (then .HELD2 to .HELD99), which is no DOS name: no search of -r
// meets it, and binkd compares nothing with it. Each run moves it in once the name is free.
// False when it cannot be moved.
bool Hold(const Joined& dir, const char* hostName, const Joined& name, const Joined& nsvDir) {
  const Joined arrival = dir + "\\" + hostName;
  for (int copy = 1; copy <= kMostHeldArrivals; ++copy) {
    const Joined held = HeldArrivalName(name, copy);
    const int result = DosRenameNew(arrival.CStr(), (nsvDir + held).CStr());
    if (result == kDosOk) {
      ConsoleLine("Recvzip: " + Joined(hostName) + " is held in " + nsvDir + " as " + held +
                  ": a different " + name + " is there (binkd takes the next copy)");
      return true;
    }
    if (result != kDosFileExists) {
      ConsoleLine("Recvzip: cannot move " + arrival + " into " + nsvDir + " as " + held +
                  DosErrorSuffix(result));
      return false;
    }
  }
  ConsoleLine("Recvzip: " + Joined(hostName) + " waits in " + dir + ": a different " + name +
              " is in " + nsvDir + ", and " + DecimalText(kMostHeldArrivals) +
              " copies of it are held already");
  return true;
}

// A held arrival, at a later run: moved in under its name once that is free, removed when the
// file there has its bytes, else held on. False when a move or a removal failed.
bool TakeInHeld(const char* heldName, const Joined& nsvDir) {
  Joined name;
  if (!IsHeldArrivalName(heldName, name)) return true;
  const Joined held = nsvDir + heldName;
  const Joined target = nsvDir + name;
  int result = DosRenameNew(held.CStr(), target.CStr());
  if (result == kDosOk) {
    ConsoleLine("Recvzip: " + name + " arrived in " + nsvDir + " (held as " + heldName + ")");
    return true;
  }
  if (result != kDosFileExists) {
    ConsoleLine("Recvzip: cannot move " + held + " to " + target + DosErrorSuffix(result));
    return false;
  }
  if (!SameBytes(held, target)) return true;
  result = DosDelete(held.CStr());
  if (result != kDosOk) {
    ConsoleLine("Recvzip: cannot remove " + held + DosErrorSuffix(result));
    return false;
  }
  ConsoleLine("Recvzip: " + Joined(heldName) + ", held, has the same bytes as " + target +
              ": the second copy is removed");
  return true;
}

// The held arrivals of NSV, oldest names first, each given its chance to move in.
bool TakeInHeldArrivals(const Joined& nsvDir) {
  constexpr int kBatch = 64;
  static DosHostName names[kBatch];
  DosHostName after = "";
  int count = 0;
  bool ok = true;
  do {
    if (DosNextHostNames(nsvDir.CStr(), after, kHeldMark, names, kBatch, count) != kDosOk) break;
    for (int i = 0; i < count; ++i) {
      if (!TakeInHeld(names[i], nsvDir)) ok = false;
    }
    if (count > 0) std::memcpy(after, names[count - 1], sizeof after);
  } while (count == kBatch);
  return ok;
}

// Takes in one arrival; false when a move or a removal failed.
bool TakeIn(const Joined& dir, const char* hostName, const Joined& nsvDir) {
  const Joined name = ArrivalName(hostName);
  if (IsLeftInInbound(name)) return true;
  if (IsDeviceName(name)) {
    ConsoleLine("Recvzip: " + Joined(hostName) + " stays in " + dir + ": " + name +
                " is the name of a DOS device, which no file in " + nsvDir + " can have");
    return true;
  }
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
  if (!SameBytes(arrival, target)) return Hold(dir, hostName, name, nsvDir);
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
  std::vector<std::string> links;
  const int result = ListHostNames(dir, names, &links);
  if (result != kDosOk) {
    ConsoleLine("Recvzip: cannot read the inbound " + dir + DosErrorSuffix(result));
    return 1;
  }
  // binkd receives files, never links: a link was put there by someone else, for the operator.
  for (const std::string& link : links) {
    if (link.size() > 200) continue;
    ConsoleLine("Recvzip: " + Joined(link.c_str()) + " stays in " + dir +
                ": a symbolic link, not a file binkd received");
  }
  // What was held at earlier runs first: it came before what the inbound holds now.
  bool failed = !TakeInHeldArrivals(nsvDir);
  for (const std::string& name : names) {
    // A name too long for a DOS path of the tool is no arrival of the relay's.
    if (name.size() > 200) continue;
    if (!TakeIn(dir, name.c_str(), nsvDir)) failed = true;
  }
  return failed ? 1 : 0;
}
