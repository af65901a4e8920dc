// Drives the header readers as the receive scan calls them: the input is a header file in
// the scratch folder's NsvDir; ReadHeaderKind, then ReadStagedFields for a staged header or
// ReadRejoinSize for a rejoin header (and, when its size line is a number, ReadHeaderChecks for
// the check lines after it, for the parts that size makes), then CloseHeader. The kind, every
// field and the checks are held against a plain reading of the layouts and the line-reading
// rules; a number line that is no number must be reported by name (nothing stops), the fields
// read before it set and the others as they were. The checks are read into a record fenced by
// guard bytes: the reader must never write past its capacity of 100 parts, and must leave it as
// it was unless the lines are valid.
//
// A stop would be a fault. CheckIo ends the program through two DOS services: DosStdoutWrite
// for the run-time error line and DosExit. This file defines both, so the linker takes them
// from here and never
// pulls the platform's members dos_posix_console.o and dos_posix_startup.o out of the archive:
// nothing else the readers use lives in those two files. The line is kept for a look, and
// DosExit jumps back to LLVMFuzzerTestOneInput (longjmp; the frames it leaves hold nothing that
// needs a destructor). Should a reader ever need another service of those files, the link fails
// on a second definition of DosExit instead of the target exiting.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/io_check.h"
#include "core/part_files.h"
#include "core/run_state.h"
#include "core/text_file.h"
#include "files/header_reader.h"
#include "files/transfer_checks.h"
#include "fuzz_support.h"
#include "platform/dos.h"
#include "reference_rules.h"

namespace {

constexpr const char* kHostName = "REPORT.HDR";
constexpr const char* kHeaderPath = "D:\\BBS\\NET\\REPORT.HDR";
std::jmp_buf gStop;
bool gStopArmed = false;
int gStopStatus = 0;
std::string gStopLine;

// The fields as the reading of the layouts gives them; a number line that is no number ends
// the reading, and the fields after it keep their values from before.
struct Expected {
  std::string FirstLine;
  HeaderKind Kind = HeaderKind::kRejoin;
  const char* BadLine = nullptr;  // the number line that is no number, as the reader names it
  Text<79> FileName;
  int32_t FileSize = 0;
  int16_t NextPart = 0;
  Text<6> StagedNode;
  int16_t StagedMonth = 0;
  int16_t StagedDay = 0;
};

// The check lines after a rejoin header's size line, as their layout gives them.
struct ExpectedChecks {
  bool Read = false;  // the size line was a number, so the checks are read
  int PartCount = 0;  // the parts that the size makes, as the reader is told
  ChecksFound Found = ChecksFound::kNone;
  TransferChecks Checks;
};

// Eight capital hexadecimal digits exactly, after the prefix.
bool CheckLineOf(const std::string& line, const std::string& prefix, uint32_t& crc) {
  if (line.size() != prefix.size() + 8 || line.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  uint32_t value = 0;
  for (size_t i = prefix.size(); i < line.size(); ++i) {
    const char c = line[i];
    const bool digit = c >= '0' && c <= '9';
    if (!digit && !(c >= 'A' && c <= 'F')) return false;
    value = value * 16 + static_cast<uint32_t>(digit ? c - '0' : c - 'A' + 10);
  }
  crc = value;
  return true;
}

// Blanks and tabs only (or nothing).
bool BlankLine(const std::string& line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

// "TRANSFER ", 14 digits, '-', 8 capital hexadecimal digits; then the end, or one blank and more.
bool IdentityLineOf(const std::string& line) {
  const std::string word = "TRANSFER ";
  const size_t end = word.size() + 14 + 1 + 8;
  if (line.size() < end || line.compare(0, word.size(), word) != 0) return false;
  for (size_t i = word.size(); i < word.size() + 14; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
  }
  if (line[word.size() + 14] != '-') return false;
  for (size_t i = word.size() + 15; i < end; ++i) {
    const char c = line[i];
    if (!(c >= '0' && c <= '9') && !(c >= 'A' && c <= 'F')) return false;
  }
  return line.size() == end || (line[end] == ' ' && line.size() > end + 1);
}

ChecksFound ReadChecksAsLaidOut(reference::LineFile& file, int partCount, TransferChecks& checks) {
  if (file.AtEnd()) return ChecksFound::kNone;
  const std::string first = file.ReadTextLine(255);
  if (first.compare(0, 6, "CRC32 ") != 0) {
    // Only a header that ends after its size line (blank lines allowed) is judged by size.
    if (!BlankLine(first)) return ChecksFound::kDamaged;
    while (!file.AtEnd()) {
      if (!BlankLine(file.ReadTextLine(255))) return ChecksFound::kDamaged;
    }
    return ChecksFound::kNone;
  }
  if (partCount < 0 || partCount > 100) return ChecksFound::kDamaged;
  if (!CheckLineOf(first, "CRC32 ", checks.File)) return ChecksFound::kDamaged;
  for (int n = 0; n < partCount; ++n) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "CRC32 .%03d ", n);
    if (!CheckLineOf(file.ReadTextLine(255), prefix, checks.Part[n])) return ChecksFound::kDamaged;
  }
  // At most the transfer's identity follows the last part's line.
  if (!file.AtEnd() && !IdentityLineOf(file.ReadTextLine(255))) return ChecksFound::kDamaged;
  if (!file.AtEnd()) return ChecksFound::kDamaged;
  checks.Parts = static_cast<int16_t>(partCount);
  return ChecksFound::kValid;
}

// Values no header gives, so that a field left alone is told from one read.
void SetSentinels() {
  RunState.FileName = "(no file name read)";
  RunState.FileSize = 0x13572468;
  RunState.NextPart = 0x1357;
  RunState.StagedNode = "(none)";
  RunState.StagedMonth = 0x2468;
  RunState.StagedDay = 0x3579;
}

template <int N>
void AssignLine(Text<N>& field, const std::string& line) {
  field.Assign(line.data(), static_cast<int>(line.size()));
}

Expected ReadAsLaidOut(const uint8_t* data, size_t size, ExpectedChecks& checks) {
  Expected want;
  want.FileName = RunState.FileName;
  want.FileSize = RunState.FileSize;
  want.NextPart = RunState.NextPart;
  want.StagedNode = RunState.StagedNode;
  want.StagedMonth = RunState.StagedMonth;
  want.StagedDay = RunState.StagedDay;

  reference::LineFile file(std::string(reinterpret_cast<const char*>(data), size));
  bool invalid = false;
  int32_t value = 0;
  auto numberLine = [&](const char* name) {
    value = file.ReadNumberLine(invalid);
    if (invalid) want.BadLine = name;
    return !invalid;
  };
  want.FirstLine = file.ReadTextLine(79);
  AssignLine(want.FileName, want.FirstLine);
  want.Kind = want.FirstLine == "30k Part Transfer" ? HeaderKind::kStaged : HeaderKind::kRejoin;
  if (want.Kind == HeaderKind::kRejoin) {
    if (numberLine("size")) {
      want.FileSize = value;
      checks.Read = true;
      checks.PartCount = PartCountFor(value);
      checks.Found = ReadChecksAsLaidOut(file, checks.PartCount, checks.Checks);
    }
  } else {
    AssignLine(want.FileName, file.ReadTextLine(79));
    if (numberLine("size")) {
      want.FileSize = value;
      if (numberLine("next-part")) {
        want.NextPart = Low16(value);
        AssignLine(want.StagedNode, file.ReadTextLine(6));
        if (numberLine("month")) {
          want.StagedMonth = Low16(value);
          if (numberLine("day")) want.StagedDay = Low16(value);
        }
      }
    }
  }
  return want;
}

void CheckFields(const Expected& want) {
  CheckSound(RunState.FileName, "FileName");
  CheckSound(RunState.StagedNode, "StagedNode");
  FUZZ_CHECK(RunState.FileName == want.FileName, "FileName %s, the layout gives %s",
             Shown(RunState.FileName).c_str(), Shown(want.FileName).c_str());
  FUZZ_CHECK(RunState.FileSize == want.FileSize, "FileSize %d, the layout gives %d",
             RunState.FileSize, want.FileSize);
  FUZZ_CHECK(RunState.NextPart == want.NextPart && RunState.StagedMonth == want.StagedMonth &&
                 RunState.StagedDay == want.StagedDay,
             "NextPart %d StagedMonth %d StagedDay %d, the layout gives %d %d %d",
             RunState.NextPart, RunState.StagedMonth, RunState.StagedDay, want.NextPart,
             want.StagedMonth, want.StagedDay);
  FUZZ_CHECK(RunState.StagedNode == want.StagedNode, "StagedNode %s, the layout gives %s",
             Shown(RunState.StagedNode).c_str(), Shown(want.StagedNode).c_str());
}

// The checks the reader fills in, between two fences that a write past either end would change.
struct FencedChecks {
  unsigned char Before[64];
  TransferChecks Checks;
  unsigned char After[64];
};
constexpr unsigned char kFence = 0xA5;
constexpr uint32_t kUnread = 0x5A5A5A5Au;

void FillFenced(FencedChecks& fenced) {
  std::memset(&fenced, kFence, sizeof fenced);
  fenced.Checks.File = kUnread;
  fenced.Checks.Parts = -1;
  for (uint32_t& part : fenced.Checks.Part) part = kUnread;
}

void CheckChecks(const ExpectedChecks& want, ChecksFound found, const FencedChecks& fenced) {
  for (size_t i = 0; i < sizeof fenced.Before; ++i) {
    FUZZ_CHECK(fenced.Before[i] == kFence && fenced.After[i] == kFence,
               "ReadHeaderChecks wrote outside the checks, byte %zu", i);
  }
  if (!want.Read) return;
  FUZZ_CHECK(found == want.Found, "ReadHeaderChecks found %d for %d parts, the layout gives %d",
             static_cast<int>(found), want.PartCount, static_cast<int>(want.Found));
  const TransferChecks& got = fenced.Checks;
  if (found != ChecksFound::kValid) {
    bool untouched = got.File == kUnread && got.Parts == -1;
    for (uint32_t part : got.Part) untouched = untouched && part == kUnread;
    FUZZ_CHECK(untouched, "ReadHeaderChecks changed the checks of lines that are not valid");
    return;
  }
  FUZZ_CHECK(got.Parts == want.PartCount && got.Parts >= 0 && got.Parts <= kMostParts,
             "%d parts read, the layout gives %d", got.Parts, want.PartCount);
  FUZZ_CHECK(got.File == want.Checks.File, "file check %08X, the layout gives %08X", got.File,
             want.Checks.File);
  for (int n = 0; n < got.Parts; ++n) {
    FUZZ_CHECK(got.Part[n] == want.Checks.Part[n], "part %d check %08X, the layout gives %08X", n,
               got.Part[n], want.Checks.Part[n]);
  }
}

bool SameLineName(const char* a, const char* b) {
  return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

// The receive scan's calls for one header; the results through pointers, since a stop would
// leave this frame at any call. The bad line as the reader names it; the check lines of a
// rejoin header whose size line is a number, for the parts of that size.
void ReadHeader(HeaderKind* kind, const char** badLine, ChecksFound* found, FencedChecks* checks) {
  *kind = ReadHeaderKind(kHeaderPath);
  if (*kind == HeaderKind::kStaged) {
    *badLine = ReadStagedFields();
  } else {
    *badLine = ReadRejoinSize() ? nullptr : "size";
    if (*badLine == nullptr) {
      *found = ReadHeaderChecks(PartCountFor(RunState.FileSize), checks->Checks);
    }
  }
  CloseHeader();
}

}  // namespace

int DosStdoutWrite(const char* buf, int count) {
  gStopLine.append(buf, static_cast<size_t>(count));
  return kDosOk;
}

void DosExit(int status) {
  FUZZ_CHECK(gStopArmed, "the program ended with status %d outside a header read", status);
  gStopArmed = false;
  gStopStatus = status;
  std::longjmp(gStop, 1);
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  scratch::Enter(argc, argv);
  FillRunStateTexts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  scratch::WriteFile(kHostName, data, size);
  IoResult = 0;
  SetSentinels();
  ExpectedChecks wantChecks;
  const Expected want = ReadAsLaidOut(data, size, wantChecks);
  RunStateGuard guard;
  gStopLine.clear();
  gStopStatus = 0;
  static HeaderKind kind;  // static: kept across the jump of a stop
  static const char* badLine;
  static ChecksFound found;
  static FencedChecks checks;
  kind = HeaderKind::kRejoin;
  badLine = nullptr;
  found = ChecksFound::kNone;
  FillFenced(checks);

  if (setjmp(gStop) == 0) {
    gStopArmed = true;
    ReadHeader(&kind, &badLine, &found, &checks);
    gStopArmed = false;
    FUZZ_CHECK(SameLineName(badLine, want.BadLine), "the reader named the bad line %s, not %s",
               badLine ? badLine : "(none)", want.BadLine ? want.BadLine : "(none)");
    FUZZ_CHECK(IoResult == 0, "the reader left %d pending", IoResult);
    FUZZ_CHECK(gStopLine.empty(), "a run-time error line without a stop: %s",
               Shown(gStopLine).c_str());
    FUZZ_CHECK(RunState.InFile.Mode == ChannelMode::kClosed, "CloseHeader left the header open");
  } else {
    FUZZ_CHECK(false, "the read stopped with status %d, line %s", gStopStatus,
               Shown(gStopLine).c_str());
  }
  FUZZ_CHECK(kind == want.Kind, "ReadHeaderKind gave the wrong kind for line 1 %s",
             Shown(want.FirstLine).c_str());
  CheckFields(want);
  CheckChecks(wantChecks, found, checks);
  ALLOW_FIELD(guard, InFile);
  ALLOW_FIELD(guard, FileName);
  ALLOW_FIELD(guard, FileSize);
  ALLOW_FIELD(guard, NextPart);
  ALLOW_FIELD(guard, StagedNode);
  ALLOW_FIELD(guard, StagedMonth);
  ALLOW_FIELD(guard, StagedDay);
  guard.Check("reading the header");
  return 0;
}
