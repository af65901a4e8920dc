// DOS services for Parlowen and its stand-in tools.
//
// This is the one narrow interface between the program and the host. Everything above
// src/platform speaks DOS: drive letters, backslashes, 8.3 names matched without regard to
// case, DOS error numbers. The POSIX (dos_posix_*.cpp) and Win32 (dos_win32_*.cpp)
// implementations live beside this header, with what both share (dos_shared.h); no caller
// includes a host header.
//
// Strings are NUL-terminated byte strings in caller-owned buffers; nothing here allocates.
#pragma once

#include <cstdint>

// DOS error numbers used by these services.
enum : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosNotEnoughMemory = 8,
  kDosInvalidDrive = 15,
  kDosNoMoreFiles = 18,
  kDosLockViolation = 33,
  kDosFileExists = 80,
  kDosDiskWriteError = 101,
};

// Attribute bits of a directory entry, by their bit numbers.
enum : uint8_t {
  kAttrReadOnly = 1 << 0,
  kAttrHidden = 1 << 1,
  kAttrSystem = 1 << 2,
  kAttrDirectory = 1 << 4,
  kAttrArchive = 1 << 5,
};

// The capital DOS makes of a character in names and words: a to z only, every other byte as it
// is.
inline char DosUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Longest DOS path the services take, and longest host path they produce.
inline constexpr int kDosPathMax = 255;
inline constexpr int kHostPathMax = 4096;

// ---- Start and end -------------------------------------------------------------------------

// Takes the command line, installs the keyboard-break handler and checks the drive map and the
// current directory. A current directory outside every mapped drive, or a malformed
// PARLOWEN_DRIVES, writes one clear line to standard error and ends with exit status 1.
void DosStartUp(int argc, char** argv);

// Ends the program with the status; nothing is flushed or closed on the way but what the
// procedure named by DosAtExit does first.
[[noreturn]] void DosExit(int status);
// Names the procedure that every DosExit calls first, with the exit status (nullptr: none). It
// must not end the program itself, nor write to the console.
void DosAtExit(void (*last)(int status));
// The host's number of this process.
int32_t DosProcessId();
// Whether a process of that number runs on this host now (also one of another user's).
bool DosProcessRuns(int32_t id);

// ---- Command line --------------------------------------------------------------------------

// The command line is the program's arguments joined with one blank and cut into words at every
// character of code 0 to 32, as DOS hands it over: there is no quoting.
int DosParamCount();
// Copies word n (counted from 1) into buf (at most cap - 1 bytes, NUL-terminated) and returns
// the word's whole length; an n out of range gives the empty word.
int DosParamStr(int n, char* buf, int cap);

// ---- Environment and date ------------------------------------------------------------------

// The entries of the process environment, "NAME=value", in their order. index counts from 0;
// an index out of range gives the empty text.
int DosEnvCount();
const char* DosEnvString(int index);

// The local calendar date.
void DosGetDate(uint16_t& year, uint8_t& month, uint8_t& day);
// The local time of day.
void DosGetTime(uint8_t& hour, uint8_t& minute, uint8_t& second);
// Waits the given number of milliseconds (a bounded wait between two tries).
void DosPause(int milliseconds);

// ---- Drives, directories and names ---------------------------------------------------------

// The current drive letter ('A' to 'Z').
char DosCurrentDrive();
// The current directory of a drive, without drive and leading backslash, in capitals, with
// backslashes ("" at the root). False for a drive that is not mapped.
bool DosCurrentDir(char drive, char* buf, int cap);

// Resolves a DOS path (absolute or relative, '/' taken as '\') to a host path. Components are
// matched without regard to case (exact case first, then the first case-insensitive match in
// byte order); a component that does not exist keeps the given spelling. "NUL" in any directory
// resolves to the null device. Gives 0, 3 when a directory component is missing or invalid,
// 2 when the last component holds a character DOS forbids, 15 for an unmapped drive, 4 (or 8)
// when a directory cannot be read for want of file descriptors (or memory).
int DosHostPath(const char* dosPath, char* hostOut, int cap);

// The DOS path ("C:\DIR\NAME") of an absolute host path, names kept as they are on the host.
// Gives 0, or 3 when the path lies outside every mapped drive.
int DosPathFromHost(const char* hostPath, char* dosOut, int cap);

// ---- Directory identity and free space ----------------------------------------------------

// What tells a directory from every other of the host, however a path spells it: the device and
// inode on POSIX, the volume serial number and file index on Windows. Two paths name one
// directory exactly when their identities are equal: also through another drive letter mapped
// onto it, a bind mount, "..", "." or doubled backslashes.
struct DosDirId {
  uint64_t Volume;
  uint64_t Index;
};
inline bool operator==(const DosDirId& a, const DosDirId& b) {
  return a.Volume == b.Volume && a.Index == b.Index;
}

// The identity of the directory that a DOS path names (a closing backslash allowed; "" or "."
// is the current directory). Gives 0, 3 when the path names no existing directory, 15 for an
// unmapped drive, 4 or 8 for want of descriptors or memory.
int DosDirIdentity(const char* dosPath, DosDirId& id);
// True when both DOS paths name one existing directory; false when either names none.
bool DosSameDirectory(const char* dosPathA, const char* dosPathB);

// The room on the drive that holds a directory.
struct DosDiskSpace {
  int64_t FreeBytes;     // the bytes this process may still write there
  int64_t ClusterBytes;  // the unit in which a file takes room: every file takes whole units
};
// The room of the drive holding the directory a DOS path names. Gives 0, or the error of
// DosDirIdentity for a path that names no directory.
int DosDiskFree(const char* dosDir, DosDiskSpace& space);

// Whether an absolute host path ("/srv/bbs/FILE.ZIP"; on Windows "C:\BBS\FILE.ZIP") names an
// existing regular file: lets a send tell an operator who typed a host path where a DOS path is
// expected what to type instead.
bool DosIsHostFile(const char* hostPath);

// ---- Directory search ----------------------------------------------------------------------

// The directory-search record. The continuation is the pattern and the last name returned, so a
// scan is never confused by files deleted or added while it runs.
struct DosSearchRec {
  char Pattern[80];    // continuation: the pattern, at most 79 characters
  char LastName[13];   // continuation: the upper-case name returned last
  uint8_t SearchAttr;  // continuation: the attribute byte of the search
  uint8_t Attr;        // the entry's attribute
  int64_t Written;     // the entry's time of last write as the host stamps it (DosSearchTime)
  int32_t Size;        // the entry's size, low 32 bits
  int64_t FullSize;    // the entry's whole size, which a host file can take beyond 32 bits
  bool Twin;           // wildcard searches: another entry has this name in other letter case
  char Name[13];       // the entry's name in capitals
};

// Finds the first entry matching the pattern (8.3 wildcards '?' and '*' in the last component)
// in ascending order of upper-case names. Attribute 0x20 finds regular files only, read-only
// ones included. Gives 0 (rec filled), 2 no match in an existing directory, 3 directory missing,
// 4 no file descriptor left to read the directory. On failure the entry fields of rec stay as
// they were, and a DosFindNext after a failed DosFindFirst gives 18.
int DosFindFirst(const char* pattern, uint8_t attr, DosSearchRec& rec);
// The entry after rec's last name; 18 at the end.
int DosFindNext(DosSearchRec& rec);
// The time stamp of rec's entry, DOS packed date and time in local time: worked out when asked,
// so that a search that needs no time stamp loads no time zone.
uint32_t DosSearchTime(const DosSearchRec& rec);

// The paths of the services called between DosBeginOneMoment and DosEndOneMoment (the files of
// one search, each looked at, opened or deleted in turn) are resolved as of one moment: the
// directories on the way are checked once for all of them, as one resolution of every path at
// the first would have given. This process's own changes to a directory are followed. Scopes
// nest; every begin needs its end.
void DosBeginOneMoment();
void DosEndOneMoment();

// ---- Files ---------------------------------------------------------------------------------

// Handles are small non-negative numbers; -1 is no handle. Every call gives a DOS error number:
// 2 missing file, 3 missing directory, 4 too many open files, 5 access denied (read-only file,
// directory, no permission: also when run as root), 101 full disk or short write.
inline constexpr int kNoHandle = -1;

int DosOpenRead(const char* dosPath, int& handle);
// Creates or truncates a file for writing. Creating over a file without write permission is 5.
int DosCreate(const char* dosPath, int& handle);
// Opens for writing at the end, creating the file when missing.
int DosOpenAppend(const char* dosPath, int& handle);
// Reads up to count bytes; got is 0 at the end of the file.
int DosRead(int handle, char* buf, int count, int& got);
// Writes count bytes; a short write is 101.
int DosWrite(int handle, const char* buf, int count);
int DosClose(int handle);
// Sets the time stamp of the file open for writing on the handle (INT 21h AX=5701h): `packed` is a
// DOS packed local date (high 16 bits) and time (low 16 bits, seconds in steps of two), as a
// search gives it. Set after the last write, which would stamp the file anew.
int DosSetFileTime(int handle, uint32_t packed);

// Deletes a regular file; a read-only file is 5.
int DosDelete(const char* dosPath);
// Renames a file, replacing the target atomically when it exists (both in one directory or on
// one drive).
int DosRename(const char* fromDosPath, const char* toDosPath);

// Creates a file for writing only when no entry of that name exists, in one step: of two
// programs creating the same name at once exactly one succeeds. 80 when the name is taken.
int DosCreateNew(const char* dosPath, int& handle);
// Renames a file only when the target name is free, in one step: an existing target is never
// replaced. 80 when the target name is taken.
int DosRenameNew(const char* fromDosPath, const char* toDosPath);
// Makes a directory; 5 when an entry of that name exists, 3 when its parent is missing.
int DosMakeDir(const char* dosPath);

// A directory entry's name as the host spells it.
inline constexpr int kDosHostNameCap = 256;
using DosHostName = char[kDosHostNameCap];
// The regular files of a directory under the names they have on the host, also names that are
// not 8.3 names (a mailer's renamed arrival "REPORT.000.1"), in ascending byte order; hidden
// entries (a leading dot) take no part. Gives in names[0] to names[count - 1] the first `most`
// names after `after` ("" for the first of all) that hold `containing` (letter case ignored; ""
// for every name), from one read of the directory: a caller goes on after the last name while
// count is `most`. 0, also with count 0; 3 when the directory is missing, 4 when it cannot be
// read for want of descriptors.
int DosNextHostNames(const char* dosDir, const char* after, const char* containing,
                     DosHostName* names, int most, int& count);

// Appends count bytes to the end of a file in one write, the file opened for this write alone
// and created when missing: bytes that other processes append to the same file at the same time
// never come between them, and a file renamed away in between (a log rotated) is not written
// again. path is a host path (starting with '/', on Windows the same as a DOS path) or a DOS
// path. Gives 0 or the DOS error: 2 or 3 for a missing directory, 5 for a directory, a
// read-only file or no permission, 101 for a full disk or a short write.
int DosAppendWhole(const char* path, const char* buf, int count);

// ---- Console and standard output -----------------------------------------------------------

// The console is standard error. A pending keyboard break is acted on first: "^C", CR LF, exit
// status 255. Gives 0 or a DOS error number.
int DosConsoleWrite(const char* buf, int count);
// Clears the screen: ESC [ H ESC [ 2 J when standard error is a terminal, nothing otherwise.
int DosConsoleClear();
// Writes to standard output (the run-time error line).
int DosStdoutWrite(const char* buf, int count);

// ---- Running a program ---------------------------------------------------------------------

// Starts a program and waits for it. program is a host path (starting with '/') or a DOS path;
// args are its arguments (without the program name), handed over byte for byte. stdinHandle and
// stdoutHandle replace standard input and output when not kNoHandle. Gives 0 when the program
// started (exitStatus is then its exit status, or 128 + the signal that ended it), else the DOS
// code of the failed start: 2 for an empty name or no such program, 5 not executable,
// 8 not enough memory.
int DosExec(const char* program, int argCount, const char* const* args, int stdinHandle,
            int stdoutHandle, int& exitStatus);
// As DosExec with this process's standard input and output, also keeping what the program wrote
// to its standard error: its first cap - 1 bytes in errorsOut (ended by '\0'), and, when show,
// all of it written to this process's standard error once the program has ended (without show
// none of it reaches this process's standard error). Where the host cannot keep it, errorsOut is
// "" and the program writes to standard error directly (show), or to the null device.
int DosExecKeepingErrors(const char* program, int argCount, const char* const* args,
                         int& exitStatus, char* errorsOut, int cap, bool show);

// Looks for an executable file by DOS rules in one host directory: name + ".COM", ".EXE",
// ".BAT", names matched without regard to case. True and its host path when found.
bool DosFindProgramInHostDir(const char* hostDir, const char* name, char* hostOut, int cap);

// ---- One run at a time ---------------------------------------------------------------------

// Takes the process's exclusive lock on a directory, held until the process ends: the lock file
// lockName in the directory, a name that no DOS name or search can reach (a dot-file), locked
// with the host's advisory lock. The host drops the lock however the process ends, so a killed
// process never leaves the directory locked; DosExit and the keyboard break also remove the lock
// file, unless it holds something (DosWriteLockFile). While another process holds the lock,
// waits for it for DosLockWaitSeconds() at most, and less when a keyboard break is pending.
// Gives 0 when held (also when this process holds it already), 3 when the directory does not
// exist, 33 when another process held it for the whole wait, 80 when something other than an
// ordinary file of its own lies under the lock file's name (a symbolic link, a directory, a
// device, a second name of another file), 4 or 5 when the lock file cannot be opened. A process
// locks one directory at most.
int DosLockDirectory(const char* dosDir, const char* lockName);
// Replaces the content of the lock file of the directory this process holds locked with the
// count bytes (count 0 empties it). A lock file left with content at the end of the process
// stays, so that the next process to lock the directory can read it (DosReadHiddenFile); an
// empty one is removed with the lock. Gives 0, 6 when no directory is locked, or the error of
// the write.
int DosWriteLockFile(const char* text, int count);
// The seconds DosLockDirectory waits: PARLOWEN_LOCK_WAIT when it is a whole number from 0 to
// 3600, else 60.
int DosLockWaitSeconds();
// Replaces the content of the small hidden file `name` beside the lock file of the directory
// this process holds locked (a dot-file, which no DOS name, search or arrival can reach) with
// the count bytes, written whole: through the temporary file temporaryName beside it, which then
// takes the name, so that a process killed anywhere leaves the old content or the new; count 0
// removes the file (and a temporary left beside it). Gives 0,
// 6 when no directory is locked, 80 when something other than an ordinary file of its own lies
// under either name, or the error of the write.
int DosWriteHiddenFile(const char* name, const char* temporaryName, const char* text, int count);
// Removes the small hidden file `name` beside the lock file of the directory this process holds
// locked, when it is an ordinary file of its own (such as a temporary that a process killed while
// writing through it left); none there is no error. Gives 0, 6 when no directory is locked, 80
// when something other than an ordinary file lies under the name, or the error.
int DosRemoveHiddenFile(const char* name);
// Reads the small hidden file `name` of the directory whole (at most cap - 1 bytes,
// NUL-terminated) into buf and its length, taking no lock, so that a process that only reports
// can read it too; the lock file's content is read so as well. No file is an empty one. Gives 0,
// 3 when the directory does not exist, 80 when something other than an ordinary file lies under
// the name, or the error of the read.
int DosReadHiddenFile(const char* dosDir, const char* name, char* buf, int cap, int& length);
