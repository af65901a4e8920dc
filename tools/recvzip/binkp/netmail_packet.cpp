// Writing netmail packets (see netmail_packet.h).
#include "recvzip/binkp/netmail_packet.h"

#include <cstring>

#include "common/tool_io.h"
#include "core/numbers.h"
#include "platform/dos.h"

namespace {

// Builds type 2+ netmail packets in memory and adds messages to the packet file that waits in the
// outbound. NetmailTextOf turns file bytes into CR-ended text, WritePackedMessage wraps such text
// in a message, and WritePacketHeader fills the header; AddToNetmailPacket takes the finished
// bytes of both and uses the header only when no packet waits. The functions share no state:
// buffers belong to the caller, and errors come back as results.
void Put16(uint8_t* out, int at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value & 0xff);
  out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xff);
}

// Appends bytes to out while they fit; pos moves on, and past cap when they do not fit.
void PutBytes(uint8_t* out, int cap, int& pos, const void* bytes, int count) {
  // A piece that does not fit is left out whole, yet pos still moves. Since pos never goes back,
  // WritePackedMessage needs just one check at its end.
  if (pos + count <= cap) std::memcpy(out + pos, bytes, static_cast<size_t>(count));
  pos += count;
}

// A NUL-ended text of at most `longest` characters.
void PutText(uint8_t* out, int cap, int& pos, const char* text, int longest) {
  int length = static_cast<int>(std::strlen(text));
  if (length > longest) length = longest;
  PutBytes(out, cap, pos, text, length);
  // The one byte of "" is its NUL, so a text cut at `longest` is still ended: 35 characters take
  // 36 bytes.
  PutBytes(out, cap, pos, "", 1);
}

void PutTwoDigits(char* out, int value) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
}

// Copies exactly count bytes into the open file `to`, which stays open for the caller. A source
// that ends sooner gives kPacketDamaged instead of a short copy.
int CopyFirstBytes(int to, const Joined& from, int64_t count) {
  int source = kNoHandle;
  int result = DosOpenRead(from.CStr(), source);
  if (result != kDosOk) return result;
  char buffer[4096];
  int64_t copied = 0;
  while (copied < count) {
    int want = count - copied < static_cast<int64_t>(sizeof buffer)
                   ? static_cast<int>(count - copied)
                   : static_cast<int>(sizeof buffer);
    int got = 0;
    result = DosRead(source, buffer, want, got);
    if (result != kDosOk) break;
    if (got == 0) {
      result = kPacketDamaged;
      break;
    }
    result = DosWrite(to, buffer, got);
    if (result != kDosOk) break;
    copied += got;
  }
  // The source is closed on failure too; the copy's own error wins over the one from closing.
  int closed = DosClose(source);
  return result != kDosOk ? result : closed;
}

// Whether the waiting packet ends in the two zero bytes of a packet end.
bool EndsAsAPacket(const Joined& path, int64_t size) {
  int handle = kNoHandle;
  if (DosOpenRead(path.CStr(), handle) != kDosOk) return false;
  char buffer[4096];
  // Starts as non-zero bytes, so that a file of fewer than two bytes cannot pass for a packet end.
  char last[2] = {1, 1};
  int64_t seen = 0;
  for (;;) {
    int got = 0;
    if (DosRead(handle, buffer, sizeof buffer, got) != kDosOk || got == 0) break;
    // Shifting byte by byte keeps the last two right even when they fall into different reads.
    for (int i = 0; i < got; ++i) {
      last[0] = last[1];
      last[1] = buffer[i];
    }
    seen += got;
  }
  DosClose(handle);
  // A read error ends the loop just as the file's end does; comparing with size catches a read
  // that stopped early.
  return seen == size && last[0] == 0 && last[1] == 0;
}

}  // namespace

PacketTime PacketTimeNow() {
  PacketTime time;
  DosGetDate(time.Year, time.Month, time.Day);
  DosGetTime(time.Hour, time.Minute, time.Second);
  return time;
}

void WritePacketHeader(const FtnAddress& from, const FtnAddress& to, const PacketTime& time,
                       uint8_t* out) {
  // Fields not set below, such as baud, password and product data, rely on these zeros.
  std::memset(out, 0, kPacketHeaderSize);
  Put16(out, 0, from.Node);
  Put16(out, 2, to.Node);
  Put16(out, 4, time.Year);
  // Months count from 0 in the header but from 1 in PacketTime: December, 12, is written as 11.
  Put16(out, 6, static_cast<uint32_t>(time.Month - 1));
  Put16(out, 8, time.Day);
  Put16(out, 10, time.Hour);
  Put16(out, 12, time.Minute);
  Put16(out, 14, time.Second);
  Put16(out, 18, 2);  // packet type
  Put16(out, 20, from.Net);
  Put16(out, 22, to.Net);
  out[24] = 0xfe;  // product code, low byte: no code assigned
  out[25] = 0;     // revision, major
  Put16(out, 34, from.Zone);
  Put16(out, 36, to.Zone);
  Put16(out, 40, 0x0100);  // the capability word, bytes swapped
  Put16(out, 44, 0x0001);  // the capability word: type 2+
  Put16(out, 46, from.Zone);
  Put16(out, 48, to.Zone);
  Put16(out, 50, from.Point);
  Put16(out, 52, to.Point);
}

int WritePackedMessage(const NetmailMessage& message, uint8_t* out, int cap) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  uint8_t fixed[14];
  Put16(fixed, 0, 2);
  Put16(fixed, 2, message.From.Node);
  Put16(fixed, 4, message.To.Node);
  Put16(fixed, 6, message.From.Net);
  Put16(fixed, 8, message.To.Net);
  Put16(fixed, 10, 0x0001);  // attributes: private
  Put16(fixed, 12, 0);       // cost
  int pos = 0;
  PutBytes(out, cap, pos, fixed, sizeof fixed);

  const PacketTime& t = message.Time;
  // The template supplies the spaces and colons; only digits and month are overwritten. Its 19
  // characters and NUL fill the array, so writing sizeof date also ends the text.
  char date[20] = "DD Mon YY  HH:MM:SS";
  PutTwoDigits(date, t.Day);
  // A month outside 1 to 12 becomes "Jan" rather than an index outside the table.
  std::memcpy(date + 3, kMonths[(t.Month >= 1 && t.Month <= 12) ? t.Month - 1 : 0], 3);
  PutTwoDigits(date + 7, t.Year % 100);
  PutTwoDigits(date + 11, t.Hour);
  PutTwoDigits(date + 14, t.Minute);
  PutTwoDigits(date + 17, t.Second);
  PutBytes(out, cap, pos, date, sizeof date);
  PutText(out, cap, pos, message.ToName, 35);
  PutText(out, cap, pos, message.FromName, 35);
  PutText(out, cap, pos, message.Subject, 71);

  Joined kludges = "\x01INTL " + DecimalText(message.To.Zone) + ":" + DecimalText(message.To.Net) +
                   "/" + DecimalText(message.To.Node) + " " + DecimalText(message.From.Zone) + ":" +
                   DecimalText(message.From.Net) + "/" + DecimalText(message.From.Node) + "\r";
  // The literal is split because F is a hexadecimal digit: joined, the escape would read on as
  // \x01F.
  if (message.From.Point != 0)
    kludges = kludges +
              "\x01"
              "FMPT " +
              DecimalText(message.From.Point) + "\r";
  if (message.To.Point != 0) kludges = kludges + "\x01TOPT " + DecimalText(message.To.Point) + "\r";
  PutBytes(out, cap, pos, kludges.Data(), kludges.Length());
  PutBytes(out, cap, pos, message.Text, message.TextLength);
  PutBytes(out, cap, pos, "", 1);
  return pos <= cap ? pos : -1;
}

int NetmailTextOf(const char* bytes, int length, char* out, int cap) {
  int pos = 0;
  for (int i = 0; i < length; ++i) {
    char c = bytes[i];
    // Tested before the NUL check, so bytes after Ctrl-Z cannot cause a refusal.
    if (c == 0x1a) break;
    if (c == 0) return -1;
    // Drops the CR of a CR LF pair, whose LF then becomes the CR; a lone CR is kept.
    if (c == '\r' && i + 1 < length && bytes[i + 1] == '\n') continue;
    if (pos == cap) return -1;
    out[pos++] = c == '\n' ? '\r' : c;
  }
  // Empty text stays empty and gives 0; other text without a final CR needs room for one more
  // byte.
  if (pos > 0 && out[pos - 1] != '\r') {
    if (pos == cap) return -1;
    out[pos++] = '\r';
  }
  return pos;
}

int AddToNetmailPacket(const OutboundPlace& place, const uint8_t* header, const uint8_t* message,
                       int messageLength) {
  const Joined packet = ListPath(place, "out");
  const Joined temporary = ListPath(place, "$$$");
  int64_t waiting = 0;
  int result = CountBytes(packet, waiting);
  bool fresh = result == kDosFileNotFound;
  if (!fresh && result != kDosOk) return result;
  // 60 bytes, a header and the end, is the least accepted. This check comes before the temporary
  // file is created, so a refusal leaves the directory untouched.
  if (!fresh && (waiting < kPacketHeaderSize + 2 || !EndsAsAPacket(packet, waiting))) {
    return kPacketDamaged;
  }
  int handle = kNoHandle;
  result = DosCreate(temporary.CStr(), handle);
  if (result != kDosOk) return result;
  if (fresh) {
    result = DosWrite(handle, reinterpret_cast<const char*>(header), kPacketHeaderSize);
  } else {
    // Leaves off the old end so the message follows the earlier ones: of 63 waiting bytes 61 are
    // copied, and a 3-byte message and new end make 66.
    result = CopyFirstBytes(handle, packet, waiting - 2);
  }
  if (result == kDosOk)
    result = DosWrite(handle, reinterpret_cast<const char*>(message), messageLength);
  if (result == kDosOk) result = DosWrite(handle, "\0\0", 2);
  // Reached after failed writes too, with the handle still open and the first error in result.
  return FinishReplacement(handle, result, temporary, packet);
}
