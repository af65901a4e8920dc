// Queueing a file or a mail message into a binkd outbound (see binkp_queue.h).
#include "recvzip/binkp/binkp_queue.h"

#include "common/tool_io.h"
#include "core/crc32.h"
#include "core/numbers.h"
#include "core/today.h"
#include "platform/dos.h"
#include "recvzip/binkp/binkp_config.h"
#include "recvzip/binkp/flow_file.h"
#include "recvzip/binkp/netmail_packet.h"

namespace {

// The sender and addressee of the notice mail, and its subject.
constexpr const char* kMailFrom = "Parlowen";
constexpr const char* kMailTo = "Sysop";
constexpr const char* kMailSubject = "Parlowen Version .1 Mail";

struct Destination {
  int32_t Number = 0;
  FtnAddress Address;
  OutboundPlace Place;
};

Joined NodeText(const Destination& to) {
  return "node " + DecimalText(static_cast<int64_t>(to.Number)) + " (" +
         FtnAddressText(to.Address) + ")";
}

// The time stamp of a spool copy: today, at the time of day now moved on by an offset that the
// copy's bytes give (their CRC-32, in two-second steps, within the day). binkd takes a file offered
// under the name, size and time of a file in its inbound for one it already has ("already have"),
// skips it, and the sender lets it go. Every part but a file's last is 30720 bytes, and two
// transfers of one name (from two nodes, or sent again) queued in one second carried one time: the
// second's piece was lost before the hook's recvzip -i could take the first in. With the offset two
// different files of one name and size carry one time only by a chance of 1 in 43,200; the same
// bytes queued in one second still carry one, and are then rightly one file.
uint32_t SpoolCopyTime(uint32_t crc) {
  constexpr uint32_t kStepsADay = 24 * 60 * 60 / 2;
  const ClockReading now = ReadClock();
  const uint32_t steps = (now.Hour * 3600u + now.Minute * 60u + now.Second) / 2;
  const uint32_t step = (steps + crc % kStepsADay) % kStepsADay;
  const uint32_t seconds = step * 2;
  const uint32_t date =
      static_cast<uint32_t>(now.Year - 1980) << 9 | uint32_t{now.Month} << 5 | now.Day;
  const uint32_t clock = seconds / 3600 << 11 | seconds / 60 % 60 << 5 | seconds % 60 / 2;
  return date << 16 | clock;
}

// Copies exactly `size` bytes of the source into a new file at target, stamped by SpoolCopyTime.
int CopyFile(const Joined& sourcePath, const Joined& target, int64_t size) {
  int out = kNoHandle;
  int result = DosCreate(target.CStr(), out);
  if (result != kDosOk) return result;
  int source = kNoHandle;
  result = DosOpenRead(sourcePath.CStr(), source);
  int64_t copied = 0;
  uint32_t crc = kCrc32Start;
  if (result == kDosOk) {
    char buffer[8192];
    for (;;) {
      int got = 0;
      result = DosRead(source, buffer, sizeof buffer, got);
      if (result != kDosOk || got == 0) break;
      copied += got;
      crc = Crc32Update(crc, buffer, got);
      result = DosWrite(out, buffer, got);
      if (result != kDosOk) break;
    }
    int closed = DosClose(source);
    if (result == kDosOk) result = closed;
  }
  if (result == kDosOk) result = DosSetFileTime(out, SpoolCopyTime(Crc32Final(crc)));
  int closed = DosClose(out);
  if (result == kDosOk) result = closed;
  if (result == kDosOk && copied != size) result = kDosDiskWriteError;
  if (result != kDosOk) DosDelete(target.CStr());
  return result;
}

// Makes SPOOL and SPOOL\NODE in the network directory when missing; gives the node's spool.
int MakeSpool(const Joined& networkDir, int32_t number, Joined& spool) {
  const Joined top = networkDir + "SPOOL";
  spool = top + "\\" + DecimalText(static_cast<int64_t>(number));
  int result = DosMakeDir(top.CStr());
  if (result != kDosOk && result != kDosAccessDenied) return result;
  result = DosMakeDir(spool.CStr());
  return result == kDosAccessDenied ? kDosOk : result;
}

// The places of a node's spool: SPOOL\NODE, then SPOOL\NODE\2 to SPOOL\NODE\9 for a file
// whose name waits in the places before.
constexpr int kSpoolPlaces = 9;

Joined SpoolPlace(const Joined& spool, int place) {
  return place == 1 ? spool : spool + "\\" + DecimalText(place);
}

// The spool copy and its flow-file line; holding the busy flag. A name still waiting to be sent
// (its copy there and listed) takes the next place: both go at binkd's next session, and binkd
// at the other end takes the second as NAME.EXT.1, which recvzip -i takes in after the first.
bool SpoolAndList(const Joined& networkDir, const Destination& to, const Joined& name,
                  const Joined& sourcePath, int64_t size, Joined& error) {
  Joined spool;
  int result = MakeSpool(networkDir, to.Number, spool);
  if (result != kDosOk) {
    error = "Recvzip: cannot make the spool " + networkDir + "SPOOL\\" +
            DecimalText(static_cast<int64_t>(to.Number)) + DosErrorSuffix(result);
    return false;
  }
  Joined copy;
  // Written in the node's first place whichever place takes it, so that what a stopped run left
  // is written over by the next copy for the node.
  const Joined partial = spool + "\\.partial";
  char host[kHostPathMax];
  bool placed = false;
  for (int place = 1; place <= kSpoolPlaces && !placed; ++place) {
    const Joined dir = SpoolPlace(spool, place);
    if (place > 1) {
      result = DosMakeDir(dir.CStr());
      if (result != kDosOk && result != kDosAccessDenied) {
        error = "Recvzip: cannot make the spool " + dir + DosErrorSuffix(result);
        return false;
      }
    }
    copy = dir + "\\" + name;
    result = DosHostPath(copy.CStr(), host, sizeof host);
    if (result != kDosOk) {
      error = "Recvzip: cannot reach the spool copy " + copy + DosErrorSuffix(result);
      return false;
    }
    int probe = kNoHandle;
    if (DosOpenRead(copy.CStr(), probe) != kDosOk) {
      placed = true;
    } else {
      DosClose(probe);
      if (FlowFileNames(to.Place, host)) continue;
      DosDelete(copy.CStr());  // left by a run that stopped before listing it
      placed = true;
    }
  }
  if (!placed) {
    error = "Recvzip: " + name + " for " + NodeText(to) + " is still waiting to be sent " +
            DecimalText(kSpoolPlaces) + " times over; run a mail session first";
    return false;
  }
  result = CopyFile(sourcePath, partial, size);
  if (result == kDosOk) result = DosRename(partial.CStr(), copy.CStr());
  if (result != kDosOk) {
    DosDelete(partial.CStr());
    error =
        "Recvzip: cannot copy " + sourcePath + " into the spool " + spool + DosErrorSuffix(result);
    return false;
  }
  result = AddToFlowFile(to.Place, host);
  if (result != kDosOk) {
    DosDelete(copy.CStr());
    error = "Recvzip: cannot add " + name + " to the flow file " + ListPath(to.Place, "flo") +
            DosErrorSuffix(result);
    return false;
  }
  return true;
}

// The message text of the file, as a netmail packet carries it.
bool ReadMessageText(const Joined& sourcePath, char* text, int& length, Joined& error) {
  static char raw[kNetmailTextMax + 1];
  int handle = kNoHandle;
  int result = DosOpenRead(sourcePath.CStr(), handle);
  int rawLength = 0;
  while (result == kDosOk && rawLength <= kNetmailTextMax) {
    int got = 0;
    result = DosRead(handle, raw + rawLength, kNetmailTextMax + 1 - rawLength, got);
    if (got == 0) break;
    rawLength += got;
  }
  if (handle != kNoHandle) DosClose(handle);
  if (result != kDosOk) {
    error = "Recvzip: cannot read " + sourcePath + DosErrorSuffix(result);
    return false;
  }
  length = NetmailTextOf(raw, rawLength, text, kNetmailTextMax);
  if (length < 0) {
    error = "Recvzip: " + sourcePath + " is no mail text: a NUL byte, or more than " +
            DecimalText(kNetmailTextMax) + " bytes";
    return false;
  }
  return true;
}

bool PackNetmail(const BinkpConfig& config, const Destination& to, const Joined& sourcePath,
                 Joined& error) {
  static char text[kNetmailTextMax];
  static uint8_t packed[kNetmailTextMax + 512];
  NetmailMessage message;
  if (!ReadMessageText(sourcePath, text, message.TextLength, error)) return false;
  message.From = config.Self;
  message.To = to.Address;
  message.Time = PacketTimeNow();
  message.FromName = kMailFrom;
  message.ToName = kMailTo;
  message.Subject = kMailSubject;
  message.Text = text;
  uint8_t header[kPacketHeaderSize];
  WritePacketHeader(config.Self, to.Address, message.Time, header);
  int length = WritePackedMessage(message, packed, sizeof packed);
  int result =
      length < 0 ? kDosNotEnoughMemory : AddToNetmailPacket(to.Place, header, packed, length);
  if (result != kDosOk) {
    error = "Recvzip: cannot write the netmail packet " + ListPath(to.Place, "out") +
            (result == kPacketDamaged ? Joined(": the waiting packet has no packet end")
                                      : DosErrorSuffix(result));
    return false;
  }
  return true;
}

}  // namespace

bool QueueForBinkd(const Joined& networkDir, int32_t to, ItemKind kind, const Joined& name,
                   const Joined& sourcePath, Joined& error) {
  static BinkpConfig config;
  if (!ReadBinkpConfig(networkDir, config, error)) return false;
  Destination destination;
  destination.Number = to;
  if (!RouteFor(config, to, destination.Address)) {
    error = "Recvzip: " + BinkpConfigPath(networkDir) + " has no node line for node " +
            DecimalText(static_cast<int64_t>(to));
    return false;
  }
  destination.Place = PlaceOf(config.Outbound, config.Self, destination.Address);
  int64_t size = 0;
  int result = CountBytes(sourcePath, size);
  if (result != kDosOk) {
    error = "Recvzip: cannot read " + sourcePath + DosErrorSuffix(result);
    return false;
  }
  result = MakePlaceDirs(config.Outbound, destination.Place);
  if (result != kDosOk) {
    error = "Recvzip: cannot reach the outbound " + destination.Place.Dir + DosErrorSuffix(result);
    return false;
  }
  result = TakeBusyFlag(destination.Place);
  if (result != kDosOk) {
    error =
        "Recvzip: " + NodeText(destination) + " is busy: the busy flag " +
        BusyFlagPath(destination.Place) +
        (result == kDosFileExists ? " stayed for " + DecimalText(BusyWaitSeconds()) +
                                        " seconds (a session runs, or a stopped program left it)"
                                  : DosErrorSuffix(result));
    return false;
  }
  bool queued = kind == ItemKind::kMail
                    ? PackNetmail(config, destination, sourcePath, error)
                    : SpoolAndList(networkDir, destination, name, sourcePath, size, error);
  result = ReleaseBusyFlag(destination.Place);
  if (result != kDosOk) {
    // What was queued stays queued; the mailer waits for the flag until it is removed.
    ConsoleLine("Recvzip: cannot remove the busy flag " + BusyFlagPath(destination.Place) +
                DosErrorSuffix(result) + "; remove it, or binkd will not call the node");
  }
  return queued;
}
