// Drives the header readers as the receive scan calls them: the input is a header file in
// the scratch folder's NsvDir; ReadHeaderKind, then ReadStagedFields for a staged header or
// ReadRejoinSize for a rejoin header, then CloseHeader. The kind and every field are held
// against a plain reading of the layouts and the line-reading rules; a number line that is no
// number must stop the run with error 106, the fields read before it set and the others as
// they were.
//
// The stop. CheckIo ends the program through two DOS services: DosStdoutWrite for the run-time
// error line and DosExit. This file defines both, so the linker takes them from here and never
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
#include "core/run_state.h"
#include "core/text_file.h"
#include "files/header_reader.h"
#include "fuzz_support.h"
#include "platform/dos.h"
#include "reference_rules.h"

namespace {

constexpr const char* kHostName = "REPORT.HDR";
constexpr const char* kHeaderPath = "D:\\BBS\\NET\\REPORT.HDR";
constexpr int kInvalidNumericFormat = 106;

std::jmp_buf gStop;
bool gStopArmed = false;
int gStopStatus = 0;
std::string gStopLine;

// The fields as the reading of the layouts gives them; a number line that is no number ends
// the reading, and the fields after it keep their values from before.
struct Expected {
  std::string FirstLine;
  HeaderKind Kind = HeaderKind::kRejoin;
  bool Stops = false;
  Text<79> FileName;
  int32_t FileSize = 0;
  int16_t NextPart = 0;
  Text<6> StagedNode;
  int16_t StagedMonth = 0;
  int16_t StagedDay = 0;
};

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

Expected ReadAsLaidOut(const uint8_t* data, size_t size) {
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
  auto numberLine = [&] {
    value = file.ReadNumberLine(invalid);
    return !invalid;
  };
  want.FirstLine = file.ReadTextLine(79);
  AssignLine(want.FileName, want.FirstLine);
  want.Kind = want.FirstLine == "30k Part Transfer" ? HeaderKind::kStaged : HeaderKind::kRejoin;
  if (want.Kind == HeaderKind::kRejoin) {
    if (numberLine()) want.FileSize = value;
  } else {
    AssignLine(want.FileName, file.ReadTextLine(79));
    if (numberLine()) {
      want.FileSize = value;
      if (numberLine()) {
        want.NextPart = Low16(value);
        AssignLine(want.StagedNode, file.ReadTextLine(6));
        if (numberLine()) {
          want.StagedMonth = Low16(value);
          if (numberLine()) want.StagedDay = Low16(value);
        }
      }
    }
  }
  want.Stops = invalid;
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

// "Runtime error 106 at XXXX:XXXX." and CR LF, upper-case hexadecimal digits.
bool IsRuntimeErrorLine(const std::string& line) {
  const std::string start = "Runtime error 106 at ";
  if (line.size() != start.size() + 12 || line.compare(0, start.size(), start) != 0) return false;
  for (size_t i = start.size(); i < start.size() + 9; ++i) {
    const char c = line[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (i == start.size() + 4 ? c != ':' : !hex) return false;
  }
  return line.compare(start.size() + 9, 3, ".\r\n") == 0;
}

// The receive scan's calls for one header; HeaderKind through a pointer, since the stop may
// leave this frame at any call.
void ReadHeader(HeaderKind* kind) {
  *kind = ReadHeaderKind(kHeaderPath);
  if (*kind == HeaderKind::kStaged) {
    ReadStagedFields();
  } else {
    ReadRejoinSize();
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
  const Expected want = ReadAsLaidOut(data, size);
  RunStateGuard guard;
  gStopLine.clear();
  gStopStatus = 0;
  static HeaderKind kind;  // static: kept across the jump of a stop
  kind = HeaderKind::kRejoin;

  if (setjmp(gStop) == 0) {
    gStopArmed = true;
    ReadHeader(&kind);
    gStopArmed = false;
    FUZZ_CHECK(!want.Stops, "the header was read to its end, past a number line that is no number");
    FUZZ_CHECK(gStopLine.empty(), "a run-time error line without a stop: %s",
               Shown(gStopLine).c_str());
    FUZZ_CHECK(RunState.InFile.Mode == ChannelMode::kClosed, "CloseHeader left the header open");
  } else {
    FUZZ_CHECK(gStopStatus == kInvalidNumericFormat && want.Stops,
               "the read stopped with status %d, line %s", gStopStatus, Shown(gStopLine).c_str());
    FUZZ_CHECK(IsRuntimeErrorLine(gStopLine), "the run-time error line is %s",
               Shown(gStopLine).c_str());
    // The program would end here with the header open; the next input needs the channel.
    IoResult = 0;
    CloseFile(RunState.InFile);
    FUZZ_CHECK(IoResult == 0, "closing the header after the stop gave %d", IoResult);
  }
  FUZZ_CHECK(kind == want.Kind, "ReadHeaderKind gave the wrong kind for line 1 %s",
             Shown(want.FirstLine).c_str());
  CheckFields(want);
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
