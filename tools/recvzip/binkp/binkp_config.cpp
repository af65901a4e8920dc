// Reading BINKP.CFG, the binkp transport's settings (see binkp_config.h).
#include "recvzip/binkp/binkp_config.h"

#include "common/tool_io.h"
#include "core/numbers.h"
#include "platform/dos.h"

namespace {

// Turns BINKP.CFG into a BinkpConfig in one pass. The whole file is read into memory and cut at
// line feeds; a LineReader splits each line into words, fills the config and remembers whether the
// address and outbound lines were seen. The first refused line ends the reading with its reason in
// error, and the config then keeps what earlier lines gave, so it is fit for use only after a true
// result. Node numbers and the parts of an address go through the same number reader.
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The words of a line, at most four; gives their count (5 when there are more).
int SplitWords(const Joined& line, Joined* words) {
  // Words are appended to, not assigned, so the caller must pass four empty ones.
  int count = 0;
  int i = 0;
  while (i < line.Length()) {
    while (i < line.Length() && IsBlank(line[i])) ++i;
    if (i == line.Length()) break;
    // Tested only once a further word has begun, so blanks after a fourth word do not make a
    // fifth.
    if (count == 4) return 5;
    Joined& word = words[count++];
    while (i < line.Length() && !IsBlank(line[i])) word.Append(line[i++]);
  }
  return count;
}

// A decimal number of 1 to 5 digits up to 65535 at text[pos], pos moved past it.
bool ReadNumber(const Joined& text, int& pos, int32_t& value) {
  int start = pos;
  value = 0;
  // A sixth digit is still taken so that the length test below can refuse it: 00007 gives 7,
  // 000007 is refused. Six digits make at most 999999, which fits the value.
  while (pos < text.Length() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 6) {
    value = value * 10 + (text[pos++] - '0');
  }
  return pos > start && pos - start <= 5 && value <= 65535;
}

bool Expect(const Joined& text, int& pos, char c) {
  if (pos >= text.Length() || text[pos] != c) return false;
  ++pos;
  return true;
}

// Reads the whole file, at most cap - 1 bytes; gives 0 or the DOS error, 8 when it is larger.
int ReadWholeFile(const Joined& path, char* bytes, int cap, int& length) {
  int handle = kNoHandle;
  int result = DosOpenRead(path.CStr(), handle);
  if (result != kDosOk) return result;
  length = 0;
  for (;;) {
    int got = 0;
    // The room asked for is never 0, since the loop ends as soon as length reaches cap. A file of
    // exactly cap bytes is therefore refused too: with 65536 the largest accepted is 65535.
    result = DosRead(handle, bytes + length, cap - length, got);
    if (result != kDosOk || got == 0) break;
    length += got;
    if (length == cap) {
      result = kDosNotEnoughMemory;
      break;
    }
  }
  // Closed after a failed read as well; the read's error then wins over that of the close.
  int closed = DosClose(handle);
  return result != kDosOk ? result : closed;
}

// The outbound names a zone other than its own by a three-digit hexadecimal extension
// (OUTB.FFF): a higher zone has no directory there.
constexpr uint16_t kHighestZone = 0xFFF;

// The first character of a line that is not a blank.
char FirstNonBlank(const Joined& line) {
  for (int i = 0; i < line.Length(); ++i) {
    if (!IsBlank(line[i])) return line[i];
  }
  return '\0';
}

// Holds references only, so path, config and error must outlive it. It is built by position as
// {path, config, error}, and the two flags start false for each reading.
struct LineReader {
  const Joined& path;
  BinkpConfig& config;
  Joined& error;
  bool haveAddress = false;
  bool haveOutbound = false;

  // Gives false in every case, so that a caller can report and refuse in one return statement.
  bool Fail(int lineNumber, const Joined& why) {
    error =
        "Recvzip: " + path + ", line " + DecimalText(static_cast<int64_t>(lineNumber)) + ": " + why;
    return false;
  }

  bool TakeAddress(int lineNumber, const Joined& text, FtnAddress& address) {
    if (!ParseFtnAddress(text, address)) {
      return Fail(lineNumber, text + " is not an address ZONE:NET/NODE[.POINT]");
    }
    if (address.Zone > kHighestZone) {
      return Fail(lineNumber, "the zone of " + text +
                                  " is above 4095: the outbound's zone extension has three "
                                  "hexadecimal digits");
    }
    return true;
  }

  bool TakeOutbound(int lineNumber, const Joined& hostPath) {
    char dos[kDosPathMax + 1];
    if (DosPathFromHost(hostPath.CStr(), dos, sizeof dos) != kDosOk) {
      return Fail(lineNumber, "the outbound " + hostPath + " is no absolute host path on a drive");
    }
    config.Outbound = dos;
    while (config.Outbound.Length() > 3 && config.Outbound.Last() == '\\') {
      config.Outbound.Assign(config.Outbound.Data(), config.Outbound.Length() - 1);
    }
    haveOutbound = true;
    return true;
  }

  bool TakeRoute(int lineNumber, const Joined& number, const Joined& address) {
    int pos = 0;
    int32_t value = 0;
    // The number must fill the whole word: 7x stops at position 1 of 2 and is refused, as is 0.
    if (!ReadNumber(number, pos, value) || pos != number.Length() || value < 1) {
      return Fail(lineNumber, "the node number " + number + " is not 1 to 65535");
    }
    FtnAddress parsed;
    if (!TakeAddress(lineNumber, address, parsed)) return false;
    // Serves only to find a duplicate. RouteFor writes to parsed only when it finds the number,
    // and then the line is refused; otherwise parsed still holds this line's address for the store
    // below.
    if (RouteFor(config, value, parsed)) {
      return Fail(lineNumber, "node " + number + " is given a second time");
    }
    if (config.RouteCount == kMaxRoutes) return Fail(lineNumber, Joined("too many node lines"));
    config.Routes[config.RouteCount].Number = value;
    config.Routes[config.RouteCount].Address = parsed;
    ++config.RouteCount;
    return true;
  }

  bool TakeLine(int lineNumber, const Joined& line) {
    Joined words[4];
    int count = SplitWords(line, words);
    if (count == 0 || FirstNonBlank(line) == '#') return true;
    // A second address line fails this test and falls through to the refusal at the end, as a
    // second outbound line does below.
    if (words[0] == "address" && count == 2 && !haveAddress) {
      haveAddress = TakeAddress(lineNumber, words[1], config.Self);
      return haveAddress;
    }
    if (words[0] == "outbound" && count == 2 && !haveOutbound) {
      return TakeOutbound(lineNumber, words[1]);
    }
    if (words[0] == "node" && count == 3) return TakeRoute(lineNumber, words[1], words[2]);
    return Fail(lineNumber, "not an address, outbound or node line: " + line);
  }
};

}  // namespace

Joined BinkpConfigPath(const Joined& networkDir) {
  return networkDir + "BINKP.CFG";
}

bool BinkpConfigPresent(const Joined& networkDir) {
  // Opened rather than searched for: a search pattern holds at most 79 characters. A file that
  // is there but cannot be read counts as there, so that reading it reports why.
  int handle = kNoHandle;
  int result = DosOpenRead(BinkpConfigPath(networkDir).CStr(), handle);
  if (result == kDosOk) DosClose(handle);
  return result != kDosFileNotFound && result != kDosPathNotFound;
}

bool ParseFtnAddress(const Joined& text, FtnAddress& address) {
  int pos = 0;
  int32_t zone = 0, net = 0, node = 0, point = 0;
  // Each step moves pos on for the next, so the order is the grammar: 2:5020/1024 gives 2, then
  // 5020, then 1024. Only the zone must be at least 1.
  if (!ReadNumber(text, pos, zone) || zone < 1 || !Expect(text, pos, ':') ||
      !ReadNumber(text, pos, net) || !Expect(text, pos, '/') || !ReadNumber(text, pos, node)) {
    return false;
  }
  // Whatever follows the node must be a point with digits: 1:1/1. is refused, and 1:1/1.0 is the
  // same address as 1:1/1.
  if (pos < text.Length() && (!Expect(text, pos, '.') || !ReadNumber(text, pos, point))) {
    return false;
  }
  if (pos != text.Length()) return false;
  // Written only once the whole text has passed, so a refused text leaves address as it was.
  // ReadNumber's limit of 65535 keeps the casts from losing anything.
  address.Zone = static_cast<uint16_t>(zone);
  address.Net = static_cast<uint16_t>(net);
  address.Node = static_cast<uint16_t>(node);
  address.Point = static_cast<uint16_t>(point);
  return true;
}

Joined FtnAddressText(const FtnAddress& address) {
  Joined text =
      DecimalText(address.Zone) + ":" + DecimalText(address.Net) + "/" + DecimalText(address.Node);
  if (address.Point != 0) text = text + "." + DecimalText(address.Point);
  return text;
}

// On a miss address is left untouched, which TakeRoute relies on.
bool RouteFor(const BinkpConfig& config, int32_t number, FtnAddress& address) {
  for (int i = 0; i < config.RouteCount; ++i) {
    if (config.Routes[i].Number == number) {
      address = config.Routes[i].Address;
      return true;
    }
  }
  return false;
}

bool ReadBinkpConfig(const Joined& networkDir, BinkpConfig& config, Joined& error) {
  const Joined path = BinkpConfigPath(networkDir);
  // Static, so one buffer serves every call and two readings must not overlap.
  static char bytes[65536];
  int length = 0;
  int result = ReadWholeFile(path, bytes, sizeof bytes, length);
  if (result != kDosOk) {
    error = "Recvzip: cannot read " + path + DosErrorSuffix(result);
    return false;
  }
  // Self and Outbound need no reset: success requires a line for each, which overwrites them.
  config.RouteCount = 0;
  LineReader reader{path, config, error};
  int lineNumber = 1;
  Joined line;
  bool tooLong = false;
  // Runs one step past the last byte so that a last line without a line feed is taken too. After a
  // closing line feed that step yields an empty line, which is ignored.
  for (int i = 0; i <= length; ++i) {
    bool end = i == length;
    if (end || bytes[i] == '\n') {
      if (tooLong) return reader.Fail(lineNumber, Joined("the line is longer than 254 characters"));
      if (!line.Empty() && line.Last() == '\r') line.Assign(line.Data(), line.Length() - 1);
      if (!reader.TakeLine(lineNumber, line)) return false;
      line.Clear();
      ++lineNumber;
    } else if (line.Length() == Joined::kCapacity - 1) {
      // The rest of the line is skipped and the refusal waits for its end; comment lines are held
      // to this length too.
      tooLong = true;
    } else {
      line.Append(bytes[i]);
    }
  }
  // When both are missing, the address is the one named.
  if (!reader.haveAddress || !reader.haveOutbound) {
    error =
        "Recvzip: " + path + " has no " + (reader.haveAddress ? "outbound" : "address") + " line";
    return false;
  }
  return true;
}
