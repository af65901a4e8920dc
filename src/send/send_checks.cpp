// The checks that guard both send modes.
//
// Before anything is written or run, the file to send is refused when it cannot be carried whole
// and safely: the part-file names cover 100 parts only, the rejoin header and the answer and
// notice files have fixed names that a file to send must not share, and every path goes into a
// command line where a blank, a redirection or a plus sign would change what the command does.
// After Split, the parts are only trusted once each of them is there with its size and its bytes
// give the check that was taken of the file before it was cut.
#include "send/send_checks.h"

#include <cstring>

#include "core/console.h"
#include "core/directory_search.h"
#include "core/numbers.h"
#include "core/part_files.h"
#include "core/path_rule.h"
#include "core/run_state.h"
#include "core/text.h"
#include "core/transfer_names.h"
#include "files/name_line.h"
#include "files/rejoin_header.h"
#include "files/reply_files.h"
#include "files/staged_record.h"
#include "platform/dos.h"
#include "relay/run_command.h"

namespace {

// Characters that DOS does not allow in a path, or that would change a command line the sends
// build from it: blanks and control characters split words, < > | & redirect or chain, ^ and "
// quote, + ends a name for del and joins files for copy, / starts a switch, * and ? are
// wildcards, and , ; = [ ] are not allowed in DOS names at all.
bool ChangesCommandLine(char c) {
  const unsigned char code = static_cast<unsigned char>(c);
  if (code <= 32 || code == 127) return true;
  for (const char* bad = "<>|&^\"+/*?,;=[]"; *bad != '\0'; ++bad) {
    if (c == *bad) return true;
  }
  return false;
}

template <int N>
bool HoldsWildcard(const Text<N>& text) {
  for (int i = 0; i < text.Length(); ++i) {
    if (text[i] == '*' || text[i] == '?') return true;
  }
  return false;
}

template <int N>
bool HoldsCommandCharacter(const Text<N>& text) {
  for (int i = 0; i < text.Length(); ++i) {
    if (ChangesCommandLine(text[i])) return true;
  }
  return false;
}

// The length of the directory part of a path: up to and including its last backslash or colon.
int DirectoryLength(const Joined& path) {
  for (int i = path.Length(); i > 0; --i) {
    if (path[i - 1] == '\\' || path[i - 1] == ':') return i;
  }
  return 0;
}

// One console line naming the file and the reason, then the end of the run with status 1.
[[noreturn]] void Refuse(const Joined& reason) {
  SayLine("Can not send " + RunState.FileName + ": " + reason);
  DosExit(1);
}

// Word n of the command line as typed, whole: RunState keeps the file word cut to 79 characters
// with backslashes for slashes, and the node word cut to 6.
Joined TypedWord(int n) {
  char word[kDosPathMax + 1];
  DosParamStr(n, word, sizeof word);
  return Joined(word);
}

// "parlowen -s FILE 7" for "parlowen -s 7 FILE": the node word is no node and the file word is
// one, so the line says the words look swapped, and gives them in their order.
void RefuseSwappedWords() {
  const Joined fileWord = TypedWord(3);
  if (PlainNode(RunState.Node) || fileWord.Length() > Text<6>::kCapacity ||
      !PlainNode(Text<6>(fileWord))) {
    return;
  }
  const Joined nodeWord = TypedWord(2);
  SayLine("Can not send " + nodeWord + ": the words look swapped; the node comes first: parlowen " +
          TypedWord(1) + " " + fileWord + " " + nodeWord);
  DosExit(1);
}

// The first drive letter from D: that the drive map leaves free, for the advice to map one.
char FreeDriveLetter() {
  char dir[kDosPathMax + 1];
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    if (!DosCurrentDir(letter, dir, sizeof dir)) return letter;
  }
  return 'Z';
}

// A host path typed where a DOS path is expected ("/srv/files/REPORT.ZIP", which names
// \SRV\FILES\REPORT.ZIP of the current drive): when the DOS path names no file but the host path
// names one, the line says so and gives the file's DOS path under the drive map, or the drive to
// map onto its directory.
void RefuseHostPath() {
  const Joined word = TypedWord(3);
  if (word.Empty() || word[0] != '/' || HoldsWildcard(RunState.FileName)) return;
  DosSearchRec entry;
  if (FindEntry(ExpandPath(RunState.FileName), kAttrArchive, entry)) return;
  if (!DosIsHostFile(word.CStr())) return;
  const Joined start =
      "Can not send " + word + ": a host path was given where a DOS path is expected";
  char dosPath[kDosPathMax + 1];
  if (DosPathFromHost(word.CStr(), dosPath, sizeof dosPath) == kDosOk) {
    SayLine(start + "; its DOS path is " + dosPath + ".");
    DosExit(1);
  }
  int slash = word.Length();
  while (slash > 0 && word[slash - 1] != '/') --slash;
  Joined hostDir;
  hostDir.Assign(word.Data(), slash > 1 ? slash - 1 : 1);
  const char letter[2] = {FreeDriveLetter(), '\0'};
  SayLine(start + ", and no drive holds " + hostDir + ": map one onto it (for example " + letter +
          "=" + hostDir + " in PARLOWEN_DRIVES) and give its DOS path, " + letter + ":\\" +
          (word.CStr() + slash) + ".");
  DosExit(1);
}

void RefuseBadNode() {
  const Text<6>& node = RunState.Node;
  if (!PlainNode(node)) {
    SayLine("Can not send " + RunState.FileName + ": node \"" + node +
            "\" is not 1 to 6 letters and digits.");
    DosExit(1);
  }
}

// The path goes whole into FullPath, its directory whole into DirPart, and its name is a DOS
// name of up to 8 characters and an extension of up to 3, so that DirPart + NamePart + ExtPart,
// which Split is told to cut, names the very file that was asked for.
void RefuseBadPath() {
  if (HoldsWildcard(RunState.FileName)) Refuse("the file name holds wildcards.");
  const Joined expanded = ExpandPath(RunState.FileName);
  if (expanded.Length() > RunState.FullPath.kCapacity) {
    Refuse("its full path is longer than 79 characters.");
  }
  if (DirectoryLength(expanded) > RunState.DirPart.kCapacity) {
    Refuse("its directory is longer than 67 characters.");
  }
  if (HoldsCommandCharacter(RunState.FullPath)) {
    Refuse("its path holds a blank or a character that DOS or a command line does not allow.");
  }
  const Joined pieces = RunState.DirPart + RunState.NamePart + RunState.ExtPart;
  if (RunState.NamePart.Empty() || !(pieces == RunState.FullPath)) {
    Refuse("its name is not a DOS name of up to 8 characters and an extension of up to 3.");
  }
}

// The dispatch's search has been followed by the configuration lookup's, so the file is searched
// again by its full path; its size is taken from this search, the one nearest to the send.
void RefuseMissingOrBadSize() {
  SearchFirst(RunState.FullPath, kAttrArchive);
  if (RunState.DosStatus != 0) {
    // A search for directories finds files too: only a directory's attribute tells.
    DosSearchRec entry;
    if (FindEntry(RunState.FullPath, kAttrDirectory, entry) && (entry.Attr & kAttrDirectory) != 0) {
      Refuse("it is a directory, not a file.");
    }
    Refuse("file not found.");
  }
  // The whole size: its low 32 bits alone would take a file of 4 GiB and 1000 bytes for one of
  // 1000 bytes.
  const int64_t size = RunState.Found.FullSize;
  if (size == 0) Refuse("the file is empty.");
  if (size < 0 || size > kLargestFile) {
    Refuse("it is larger than " + DecimalText(kLargestFile) + " bytes (" + DecimalText(kMostParts) +
           " parts of " + DecimalText(kPartSize) + " bytes).");
  }
  RunState.FileSize = static_cast<int32_t>(size);
}

// Whether the file to send is the file of that name in the current directory: its name in
// capitals, and its directory the current one however the two are spelled.
bool IsInTheCurrentDirectory(const char* name) {
  Joined capitals;
  for (const char* c = name; *c != '\0'; ++c) capitals.Append(DosUpper(*c));
  return RunState.NamePart + RunState.ExtPart == capitals &&
         DosSameDirectory(RunState.DirPart.CStr(), ".");
}

// A .HDR file would be taken for a header at either end, and written over by its own rejoin
// header ("Send.HDR" is one too); a file with a part-file extension would be cut into parts of
// its own name and deleted with them.
void RefuseReservedName() {
  const Text<4>& ext = RunState.ExtPart;
  if (ext == kHeaderExtension)
    Refuse("a file with the extension .HDR would be taken for a header.");
  if (ext.Length() >= 2 && IsPartFileExtension(ext.Data() + 1)) {
    Refuse("its extension .0?? is that of a part file.");
  }
}

// The destination joins only a name line that is a plain DOS name: a file whose name it would
// refuse is not sent at all, rather than sent and never joined.
void RefuseNameTheDestinationRefuses() {
  const char* fault = NameLineFault(RunState.NamePart + RunState.ExtPart);
  if (fault != nullptr) {
    SayLine("Can not send " + RunState.FileName + ": the destination would not join it: " + fault +
            ".");
    DosExit(1);
  }
}

// Whether the file holds an answer file of a send, in either form: "y", a path and the part size
// in kilobytes for Split, or "s" for the mail command, each line with CR LF; or the first bytes
// of one, none included (a send killed while it wrote it). Read directly, at most a few bytes
// more than the longest answer file.
bool HoldsAnAnswerFile(const char* path) {
  int handle = kNoHandle;
  if (DosOpenRead(path, handle) != kDosOk) return false;
  constexpr int kRoom = 128;  // a file that fills it is longer than any answer file
  char bytes[kRoom];
  int length = 0;
  bool readable = true;
  for (int got = 1; readable && got > 0 && length < kRoom; length += got) {
    readable = DosRead(handle, bytes + length, kRoom - length, got) == kDosOk;
  }
  DosClose(handle);
  if (!readable || length == kRoom) return false;
  auto startsAs = [&](const char* text, int at, int count) {
    for (int i = 0; i < count && at + i < length; ++i) {
      if (bytes[at + i] != text[i]) return false;
    }
    return true;
  };
  constexpr int kHead = 3;  // "y" CR LF, or "s" CR LF
  if (length <= kHead && startsAs("s\r\n", 0, kHead)) return true;
  if (!startsAs("y\r\n", 0, kHead)) return false;
  if (length <= kHead) return true;
  // The path: no line end in it, at most 79 characters; then the tail, or its first bytes.
  int at = kHead;
  while (at < length && bytes[at] != '\r' && bytes[at] != '\n') ++at;
  if (at - kHead > 79) return false;
  if (at == length) return true;
  if (at == kHead) return false;
  const Joined tail = "\r\n" + SplitPartSizeAnswer() + "\r\n";
  return length - at <= tail.Length() && startsAs(tail.Data(), at, tail.Length());
}

}  // namespace

void RefuseUnsendableFile() {
  RefuseSwappedWords();
  RefuseBadNode();
  RefuseHostPath();
  RefuseBadPath();
  RefuseMissingOrBadSize();
  RefuseReservedName();
  RefuseNameTheDestinationRefuses();
}

void RefuseTheNoticeFile() {
  if (IsInTheCurrentDirectory(kNoticeFile)) {
    Refuse("Message.KVT of the current directory is the notice file of a send.");
  }
}

// Split would write over part files of the same name and the clean-up would delete them all by
// the pattern NAME.0??, so part files already lying beside the file (a staged transfer's, another
// file's of the same base name, or a user's) stop the send.
void RefusePartFilesInTheWay() {
  DosSearchRec entry;
  if (FindEntry(PartFilesPattern(RunState.DirPart, RunState.NamePart), kAttrArchive, entry)) {
    SayLine("Can not send " + RunState.FileName + ": part file " + RunState.DirPart + entry.Name +
            " is in the way; move or delete it first.");
    DosExit(1);
  }
  // The rejoin header is written as NAME.HDR in the current directory and deleted after the
  // parts: a file of that name there already would be lost.
  if (FindEntry(RejoinHeaderPath(RunState.NamePart), kAttrArchive, entry)) {
    SayLine("Can not send " + RunState.FileName + ": " + entry.Name +
            " of the current directory is in the way of the rejoin header; move or delete it "
            "first.");
    DosExit(1);
  }
  // The answer file is written as Send.HDR in the current directory and deleted after the split:
  // a file of that name there would be lost, unless it is the answer file of a send that was
  // stopped, which the new one replaces.
  if (FindEntry(kAnswerFile, kAttrArchive, entry) && !HoldsAnAnswerFile(kAnswerFile)) {
    SayLine("Can not send " + RunState.FileName + ": " + entry.Name +
            " of the current directory is in the way of the answer file; move or delete it first.");
    DosExit(1);
  }
}

namespace {

int64_t InWholeUnits(int64_t bytes, int64_t unit) {
  return (bytes + unit - 1) / unit * unit;
}

// A directory's identity and the room of its drive; false when either is not known (the check
// of room is then left to the writes themselves).
struct Room {
  DosDirId Id;
  DosDiskSpace Space;
};

bool RoomOf(const Joined& dir, Room& room) {
  return DosDirIdentity(dir.CStr(), room.Id) == kDosOk &&
         DosDiskFree(dir.CStr(), room.Space) == kDosOk && room.Space.ClusterBytes > 0;
}

void RefuseNoRoom(const Joined& dir, const Room& room, const char* what, int64_t needed) {
  Refuse(dir + " has " + DecimalText(room.Space.FreeBytes) + " bytes free, " + what + " " +
         DecimalText(needed) + ".");
}

// The current directory in DOS form, closed with a backslash.
Joined CurrentDirectory() {
  const Joined header = ExpandPath(RejoinHeaderPath(RunState.NamePart));
  Joined dir;
  dir.Assign(header.Data(), DirectoryLength(header));
  return dir;
}

}  // namespace

int32_t SenderWord() {
  int16_t code = 0;
  const int32_t to = TextToNumber(RunState.Node, code);
  return code == 0 && RepliesOffFor(to) ? 0 : RunState.ThisNode;
}

void RefuseWhatDoesNotFit(bool staged) {
  const Joined current = CurrentDirectory();
  Room beside;
  Room here;
  if (!RoomOf(RunState.DirPart, beside) || !RoomOf(current, here)) return;
  const int count = PartCountFor(RunState.FileSize);
  // The rejoin header and the record carry a check line for the file and one for each part.
  TransferChecks checks;
  checks.Parts = static_cast<int16_t>(count);
  checks.Identity = NewTransferIdentity();
  checks.From = SenderWord();
  const int64_t checkLines =
      RejoinHeaderLength(Joined(), 0, &checks) - RejoinHeaderLength(Joined(), 0, nullptr);
  constexpr int64_t kLongestRecordLines = 256;  // the record's five lines, at their longest
  int64_t parts =
      staged ? InWholeUnits(kLongestRecordLines + checkLines, beside.Space.ClusterBytes) : 0;
  for (int n = 0; n < count; ++n) {
    parts += InWholeUnits(ExpectedPartSize(n, count, RunState.FileSize), beside.Space.ClusterBytes);
  }
  const int64_t header = InWholeUnits(
      RejoinHeaderLength(RunState.NamePart + RunState.ExtPart, RunState.FileSize, &checks),
      here.Space.ClusterBytes);
  // Send.HDR, and for the whole send the rejoin header and Message.KVT.
  const int64_t smallFiles =
      staged ? here.Space.ClusterBytes : header + 2 * here.Space.ClusterBytes;
  if (beside.Id.Volume == here.Id.Volume) {
    if (parts + smallFiles > beside.Space.FreeBytes) {
      RefuseNoRoom(RunState.DirPart, beside, "the parts and the send's small files need",
                   parts + smallFiles);
    }
    return;
  }
  if (parts > beside.Space.FreeBytes) {
    RefuseNoRoom(RunState.DirPart, beside,
                 staged ? "the parts and the record need" : "the parts need", parts);
  }
  if (smallFiles > here.Space.FreeBytes) {
    RefuseNoRoom(current, here,
                 staged ? "Send.HDR needs" : "the rejoin header, Send.HDR and Message.KVT need",
                 smallFiles);
  }
}

bool RecordOfAnEndedTransfer(const Joined& path) {
  StagedRecord record;
  if (!ReadStagedRecord(path, record)) return false;
  DosSearchRec header;
  return !FindEntry(record.NsvDir + RunState.NamePart + kHeaderExtension, kAttrArchive, header);
}

void RefuseWhatAStagedTransferWouldReplace() {
  if (RunState.ExtPart == kRecordExtension) {
    Refuse("a file with the extension .STG would be taken for a staged transfer's record.");
  }
  if (DosSameDirectory(RunState.DirPart.CStr(), RunState.NsvDir.CStr())) {
    Refuse(
        "it lies in the NSV directory, where the network delivers files; stage it from another "
        "directory.");
  }
  RefusePartFilesInTheWay();
  DosSearchRec entry;
  if (FindEntry(NsvHeaderPath(RunState.NsvDir, RunState.NamePart), kAttrArchive, entry)) {
    Refuse("header " + RunState.NsvDir + entry.Name +
           " is already in the NSV directory: a transfer of that name is under way or waits to "
           "be joined.");
  }
  if (FindEntry(StagedRecordPath(RunFileParts()), kAttrArchive, entry) &&
      !RecordOfAnEndedTransfer(StagedRecordPath(RunFileParts()))) {
    Refuse(RunState.DirPart + entry.Name +
           " is in the way of the staged transfer's record; move or delete it first.");
  }
}

namespace {

bool EveryPartFileThere(int partCount) {
  for (int n = 0; n < partCount; ++n) {
    DosSearchRec part;
    if (!FindEntry(PartFileName(RunFileParts(), n), kAttrArchive, part)) return false;
    if (part.Size != ExpectedPartSize(n, partCount, RunState.FileSize)) return false;
  }
  return true;
}

int FirstPartFileNotMatching(const TransferChecks& checks, int partCount) {
  for (int n = 0; n < partCount && n < checks.Parts; ++n) {
    uint32_t crc = 0;
    int64_t length = 0;
    if (FileCrc32(PartFileName(RunFileParts(), n), crc, length) != 0) return n;
    if (crc != checks.Part[n] || length != ExpectedPartSize(n, partCount, RunState.FileSize)) {
      return n;
    }
  }
  return checks.Parts == partCount ? -1 : 0;
}

}  // namespace

bool PartFilesComplete() {
  const int partCount = PartCountFor(RunState.FileSize);
  if (partCount < 1 || partCount > kMostParts) return false;
  DosBeginOneMoment();  // the parts' directory is checked once for all of them
  const bool complete = EveryPartFileThere(partCount);
  DosEndOneMoment();
  return complete;
}

void TakeTransferChecks(TransferChecks& checks) {
  const int failure = ComputeTransferChecks(RunState.FullPath, checks);
  // More parts than a transfer has (101): the file has grown since its size was taken.
  if (failure != 0 && failure != kDosDiskWriteError) {
    Refuse("it could not be read (DOS error " + DecimalText(failure) + ").");
  }
  if (failure != 0 || checks.Parts != PartCountFor(RunState.FileSize)) {
    Refuse("it changed while it was being read; send it again.");
  }
  checks.Identity = NewTransferIdentity();
  checks.From = SenderWord();
}

int PartFileNotMatching(const TransferChecks& checks) {
  DosBeginOneMoment();  // the parts' directory is checked once for all of them
  const int notMatching = FirstPartFileNotMatching(checks, PartCountFor(RunState.FileSize));
  DosEndOneMoment();
  return notMatching;
}

void RemovePartFiles() {
  DosBeginOneMoment();
  for (int n = 0; n < kMostParts; ++n) DosDelete(PartFileName(RunFileParts(), n).CStr());
  DosEndOneMoment();
}

namespace {

bool FirstPartFilePresent() {
  SearchFirst(PartFileName(RunFileParts(), 0), kAttrArchive);
  return RunState.DosStatus == 0;
}

}  // namespace

void RunSplit() {
  RunWithInputFile(kSplitTail, FirstPartFilePresent);
}
