// What the host implementations of the DOS services share beyond the name rules: small text
// helpers, the kinds of host call whose failures map to DOS errors, and the host-neutral parts
// of the directory search and the command line (dos_search.cpp, dos_command_line.cpp), with
// the pieces each host gives them. Only the host implementations (dos_posix_*.cpp,
// dos_win32_*.cpp) and the host-neutral files of src/platform include it.
#pragma once

#include <cstdint>

#include "platform/dos.h"

namespace dosshared {

// ---- Text (dos_shared.cpp) ----

// Copies text into out (at most cap - 1 bytes) and NUL-terminates it.
void CopyCut(const char* text, char* out, int cap);
// Joins a host directory and a name into out, one separator between (none doubled); false when
// too long.
bool JoinWithSeparator(const char* dir, const char* name, char separator, char* out, int cap);

// ---- Files (dos_shared.cpp) ----

// No handle yet, and the host path (kHostPathMax bytes) of a file to open: 0 or the DOS error
// of DosHostPath.
int HostPathToOpen(const char* dosPath, char* host, int& handle);
// The host paths (kHostPathMax bytes each) of a rename's two DOS paths: 0 or the DOS error of
// DosHostPath.
int HostPathsOf(const char* fromDosPath, const char* toDosPath, char* from, char* to);

// ---- The end of the program (dos_shared.cpp) ----

// Calls the procedure that DosAtExit named, once, with the exit status: the first step of every
// DosExit.
void RunAtExit(int status);

// ---- Programs (dos_shared.cpp) ----

// A program word stands for name + ".COM", ".EXE" and ".BAT", tried in this order; a name with
// an extension stands only for itself, and only with one of the three.
inline constexpr int kProgramExtensions = 3;
// The file name that the word stands for with extension i (0 to 2), into out; false when it
// stands for none with that extension, or the name is empty or too long for cap.
bool ProgramFileName(const char* name, int i, char* out, int cap);

// Both paths of one service (a rename) are resolved as of one moment: between the two calls the
// host's layer may take what it checked for the first as holding for the second (the POSIX
// layer's kept directories; nothing on Win32).
void BeginOneMoment();
void EndOneMoment();

// ---- Host errors (dos_shared.cpp) ----

// DOS error numbers beyond those of dos.h that a host error can give.
inline constexpr int kDosNotSameDevice = 17;
inline constexpr int kDosDiskReadError = 100;

// What a host call was doing when it failed: the same host error can mean different DOS errors.
enum class HostOp { kOpen, kRead, kWrite };
// The DOS error of a host failure that has no number of its own: a read or write error, or
// access denied for an open.
int DosErrorOfOtherFailure(HostOp op);

// The DOS code of a program that could not be started, as the host's error classes it: no such
// program 2, too little memory 8, anything else (not executable, no permission) 5.
int StartFailureCode(bool noSuchProgram, bool noMemory);

// ---- Command line (dos_command_line.cpp) ----

// The words of DosParamStr come from the arguments after the program's name...
void TakeArguments(int argc, char** argv);
// ...or from the command tail, the command line past the program's name.
void TakeCommandTail(const char* tail);

// ---- Directory search ----

// DosNextHostNames' choice, one entry at a time (dos_shared.cpp): a host name that is not
// hidden (a leading dot), lies above after, holds containing and fits a DosHostName takes its
// place among the names kept so far, in byte order, while it is among the first `most`.
struct HostNameBatch {
  const char* after;
  const char* containing;
  DosHostName* names;
  int most;
  int count;
};
bool IsAmongNextHostNames(const char* entry, const HostNameBatch& batch);
void KeepAmongNextHostNames(const char* entry, HostNameBatch& batch);

// dos_search.cpp runs the search over these, which each host gives.
// The host directory of a search's directory part (every component a directory): 0, 3, or 4
// or 8 when it cannot be read for want of descriptors or memory.
int SearchDirectory(const char* dosDir, char* hostOut, int cap);
// A pattern without wildcards in the host directory: the one entry of that name, found once.
int SearchByName(const char* hostDir, const char* name, bool first, DosSearchRec& rec);
// A pattern with wildcards: the first matching entry above rec's last name.
int SearchByPattern(const char* hostDir, const char* pattern, bool first, DosSearchRec& rec);
// DosNextHostNames in the host directory: batch.count is 0 when called.
int NextHostNamesIn(const char* hostDir, HostNameBatch& batch);

}  // namespace dosshared
