// The judgement of a header found in NsvDir: the names read from it are checked before any of
// them reaches a command line or a file path; the parts of the file it announces are looked for;
// a staged transfer's step is found due or not. Nothing here writes to the console or changes a
// file, so a tool that only reports on headers judges them the same way.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/transfer_names.h"
#include "files/staged_record.h"

// After SetPathParts on a checked name line: true when NamePart and ExtPart hold the name in
// capitals and DirPart + NamePart + ExtPart is FullPath, that is nothing was cut because the
// current directory is too long.
bool PathPartsNameTheFile(const Text<79>& nameLine);

// The path parts of a file joined in NsvDir, from a checked name line: NamePart and ExtPart the
// name in capitals, DirPart NsvDir, FullPath the two joined. Nothing of the current directory
// goes in: the join happens in NsvDir only.
void SetJoinedFileParts(const Text<79>& nameLine);
// The file that the rejoin header announces, in NsvDir, its path parts set by SetJoinedFileParts.
Joined AnnouncedFilePath();

// Why a rejoin header found as headerName.HDR, whose name line is in FileName, must not be
// acted on; nullptr when it may. sizeLineThere tells whether the header has a line after its
// name line, sizeIsNumber whether that size line was a number. Sets the path parts of the named
// file in NsvDir.
const char* RejoinHeaderFault(const Text<8>& headerName, bool sizeLineThere, bool sizeIsNumber);

// Why a staged header whose fields have been read, found as headerName.HDR, must not be acted
// on; nullptr when it may. Sets the path parts of the named file.
const char* StagedHeaderFault(const Text<8>& headerName);

// The record of a staged transfer that this node set up under the base name of the header
// headerName.HDR: NAME.STG in the current directory, a whole record whose NsvDir line names the
// directory of this NsvDir. A current directory that is NsvDir holds no record of this node's:
// the network writes there. Both are judged by the directories themselves, however they are
// spelled. True, and the record, when there is one.
bool FindStagedRecord(const Text<8>& headerName, StagedRecord& record);
// The same for the NSV directory given, for a program that keeps its own (parlowen-check).
bool FindStagedRecordOf(const Joined& nsvDir, const Text<8>& headerName, StagedRecord& record);

// True when the record holds the fields just read from the staged header: the name line
// (FileName), the size (FileSize) and the node (StagedNode).
bool StagedRecordMatches(const StagedRecord& record);

// Why a staged header found as headerName.HDR, whose fields have been read, is not one of this
// node's own transfers; empty when it is. badLine is the number line that was no number, as
// ReadStagedFields gives it, or nullptr. The reason is that line's, StagedHeaderFault's, or
// "no record NAME.STG in the current directory DIR; run -r in the directory the file was staged
// from, or it is not this node's" when no record of it lies beside the file. `replaced` tells that
// a record lies there which the header does not match (an arrival took the place of this node's
// staged header); `record` then holds it.
Joined OwnStagedHeaderFault(const Text<8>& headerName, const char* badLine, StagedRecord& record,
                            bool& replaced);
// True for a size a rejoin header may announce: a file of 1 to 100 parts.
bool RejoinSizeJoinable(int32_t size);

// What NsvDir holds of the parts of the file that a rejoin header announces.
struct RejoinParts {
  int16_t Count;          // the parts that the announced size makes
  int16_t Present;        // how many of the parts 0 to Count - 1 are in NsvDir
  bool Here[kMostParts];  // part n is in NsvDir
  int16_t WrongPart;      // the first part here whose size is not its own, or -1
  int64_t WrongSize;      // the whole size of that part
  int16_t Matching;       // the files NamePart.0?? in NsvDir, counted only when every part is
                          // here with its size; -1 otherwise
  Text<12> Twin;          // of those, the first with a twin in another letter case, or empty
  // Counted with Matching: the part files .0NN of numbers beyond Count (another transfer's
  // parts of the same name), and how many.
  bool Beyond[kMostParts];
  int16_t BeyondCount;
};

// What a receive run does with the file.
enum class JoinState {
  kPartsMissing,   // waits for the parts still on their way
  kWrongPartSize,  // a part arrived damaged or short: not joined
  kTwinPart,       // a part has a twin in another letter case, and which the copy takes is the
                   // host's choice: not joined
  kStrayFiles,     // another file matches the parts' pattern and would be joined in: not joined
  kJoinable,       // every part is here: the file is joined
};

// Looks in NsvDir for the parts of the file whose size, FileSize, is joinable, its path parts set
// by SetJoinedFileParts (RejoinHeaderFault).
void FindRejoinParts(RejoinParts& parts);
// beyondKeptAside: the header carries checks, so the parts beyond its count are kept aside while
// it is joined and do not count as strays.
JoinState JoinStateOf(const RejoinParts& parts, bool beyondKeptAside);

// The whole size of the ordinary file at the path, or -1 when there is none.
int64_t OrdinaryFileSize(const Joined& path);

// True when the announced name (NamePart and ExtPart) is already taken in NsvDir: by a file, an
// earlier transfer's or the operator's, which the copy would write over, or by a directory, into
// which the copy cannot join; either way the parts wait until it has gone.
bool JoinedNameInTheWay();

// ---- Parts that are not a header's own ----
//
// A part that fails its check (a part of another transfer of the same name, a stray of an
// earlier one, a damaged copy, a peer's) is set aside in NsvDir under NAME.0NN.BAD: no DOS name,
// so no search or copy pattern of the receive run meets it, and the part's own name is free for
// its right copy, which the network then delivers. A further copy that fails too goes to
// NAME.0NN.BAD2, .BAD3 and on to .BAD99, so none is lost; a copy equal to one already set aside
// (its size and CRC) is dropped. The parts beyond a header's count (another transfer's of the
// same name) wait under NAME.0NN.WAIT (.WAIT2, ...) while the header's own are joined and
// deleted. A copy set aside is kept whole for its own header: one with checks that it matches
// takes it back under the part's name; and a waiting one is put back under that name once no
// header of its name is in NsvDir, to wait there for its own.

inline constexpr int kMostSetAsideCopies = 99;

// Why a copy is set aside: it failed a header's check (.BAD), or it lay beyond a header's count
// while that header was joined (.WAIT).
enum class AsideKind : uint8_t { kFailed, kWaiting };

// Where part n of the announced file (NamePart), at partPath, is set aside: the first of
// NAME.0NN.BAD, .BAD2 to .BAD99 that is free, in `path`; `duplicate` when a copy set aside
// already holds the same bytes (its size and CRC: path then names it); `full` when all 99 are
// taken by other copies. The part is read only when a copy of its size is there.
struct SetAsidePlace {
  Joined Path;
  bool Duplicate;
  bool Full;
};
void FindSetAsidePlace(int part, const Joined& partPath, SetAsidePlace& place,
                       AsideKind kind = AsideKind::kFailed);

// The name of set-aside copy `copy` (1 to 99) of part n of the file with base name `base`:
// "REPORT.003.BAD", then "REPORT.003.BAD2"; "REPORT.003.WAIT" for a waiting one.
Joined SetAsideName(const Text<8>& base, int part, int copy, AsideKind kind = AsideKind::kFailed);
// True when a host name in NsvDir is the name of a set-aside copy; base, part and kind then say
// of which file's part (base in capitals), and why.
bool IsSetAsideName(const char* name, Text<8>& base, int& part, AsideKind& kind);

// A copy of part n of the announced file (NamePart) set aside earlier whose size and CRC are
// those given: true, and its path.
bool FindMatchingSetAsideCopy(int part, int64_t size, uint32_t crc, Joined& path);

// A staged transfer whose header fields have been read: its step is due when the month or the
// day of its last step differs from today's. No year is kept, so a header written on this date
// in another year is not due.
bool StagedStepDue();
// True while the transfer has parts to send (NextPart below PartCount); once they are all out,
// its last step sends the rejoin header.
bool StagedPartsLeft();
