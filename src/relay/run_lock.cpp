// One run at a time per node. Overlapping runs are normal (a hook after every connection, and
// sessions that overlap), and two runs on one NsvDir would join, delete and rewrite the same
// files at once. The lock is the system's, on a lock file in NsvDir, so it ends with the run
// however the run ends; the lock file is no DOS name, so nothing from the network can take its
// place, and it carries what a killed join must tell the next run.
#include "relay/run_lock.h"

#include "core/console.h"
#include "core/crc32.h"
#include "core/io_check.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "platform/dos.h"
#include "relay/relay_config.h"
#include "relay/unmapped_drive.h"

namespace {

constexpr char kJoining[] = "joining";
// The longest note: "joining " 8.3 name, a size of 11 characters, 8 digits, CR LF.
constexpr int kNoteMax = 64;

// The next word of text from `at` on, up to a blank, CR or the end; at moves past one blank.
Joined NextWord(const char* text, int length, int& at) {
  Joined word;
  while (at < length && text[at] != ' ' && text[at] != '\r') word.Append(text[at++]);
  if (at < length && text[at] == ' ') ++at;
  return word;
}

bool ReadNote(const char* text, int length, JoinNote& note) {
  int at = 0;
  if (!(NextWord(text, length, at) == kJoining)) return false;
  const Joined file = NextWord(text, length, at);
  const Joined size = NextWord(text, length, at);
  const Joined crc = NextWord(text, length, at);
  if (!(Joined(text + at) == "\r\n") || file.Empty() || file.Length() > 12) return false;
  int16_t code = 0;
  note.Size = TextToNumber(size, code);
  if (code != 0) return false;
  note.HasCrc = !(crc == "-");
  if (note.HasCrc && !ReadCheckDigits(crc, note.Crc)) return false;
  note.File = file;
  note.Noted = true;
  return true;
}

void WriteNote(const Joined& text) {
  const int result = DosWriteLockFile(text.Data(), text.Length());
  if (result != kDosOk) NoteFailedOperation("write the lock file", LockFilePath());
  if (result != kDosOk) RuntimeError(result, std::source_location::current());
}

// Removes the temporaries of the hidden records that a run killed while writing them left: the
// record it was replacing is whole beside them. One that cannot be removed (something planted
// under its name) is left to the write that meets it, which refuses it with its own error.
void RemoveStoppedWrites() {
  for (const char* name : kHiddenTemporaryNames) DosRemoveHiddenFile(name);
}

}  // namespace

Joined LockFilePath() {
  return RunState.NsvDir + kLockFileName;
}

void LockNsvDir() {
  const int result = DosLockDirectory(RunState.NsvDir.CStr(), kLockFileName);
  if (result == kDosOk) {
    RemoveStoppedWrites();
    return;
  }
  if (result == kDosPathNotFound) {
    const Joined where =
        "line 4 of block " + NumberToText(ConfigBlock(), 6) + " of " + RunState.ConfigPath + ".";
    if (OnUnmappedDrive(RunState.NsvDir)) {
      SayLine("The NSV directory " + RunState.NsvDir + " is " +
              UnmappedDriveWords(RunState.NsvDir) + ", or check " + where);
    } else {
      SayLine("The NSV directory " + RunState.NsvDir + " does not exist: check " + where);
    }
    DosExit(1);
  }
  if (result == kDosLockViolation) {
    SayLine(RunState.NsvDir + " is in use by another run of Parlowen (waited " +
            NumberToText(DosLockWaitSeconds(), 4) + " s): nothing was done.");
    DosExit(1);
  }
  if (result == kDosFileExists) {
    SayLine("The lock file " + LockFilePath() +
            " is not an ordinary file (a link or a directory is in its place): remove it; "
            "nothing was done.");
    DosExit(1);
  }
  NoteFailedOperation("create the lock file", LockFilePath());
  RuntimeError(result, std::source_location::current());
}

void ReadJoinNote(JoinNote& note) {
  note = JoinNote();
  char text[kNoteMax + 1];
  int length = 0;
  const int read =
      DosReadHiddenFile(RunState.NsvDir.CStr(), kLockFileName, text, sizeof text, length);
  note.LockFileTaken = read == kDosFileExists;
  if (read != kDosOk) return;
  if (!ReadNote(text, length, note)) note = JoinNote();
}

void NoteJoinStarting(const JoinNote& note) {
  Joined text = Joined(kJoining) + " " + note.File + " " + DecimalText(note.Size) + " ";
  if (note.HasCrc) {
    text.Append(CheckDigits(note.Crc));
  } else {
    text.Append('-');
  }
  text.Append("\r\n");
  WriteNote(text);
}

void ClearJoinNote() {
  WriteNote(Joined(""));
}
