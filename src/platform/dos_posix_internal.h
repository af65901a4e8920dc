// Shared pieces of the POSIX implementation of the DOS services: the drive map, directory
// reading without the heap, name rules and the mapping of host errors to DOS error numbers.
// Only the dos_posix_*.cpp files (and the tests of these services) include this header.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdint>

#include "platform/dos_name_rules.h"
#include "platform/dos_shared.h"

namespace dosposix {

using dosshared::CopyCut;
using dosshared::HostOp;
using dosshared::kDosDiskReadError;
using dosshared::kDosNotSameDevice;

// ---- Drive map (dos_posix_drives.cpp) ----

// Reads PARLOWEN_DRIVES and the host's current directory; false with a message in errorOut on
// a malformed map or a current directory outside every drive.
bool LoadDriveMap(char* errorOut, int cap);
// Loads the drive map when DosStartUp has not run yet; a failure ends the program as there.
void EnsureDriveMap();
// The host directory of a mapped drive ('A' to 'Z'), or nullptr.
const char* DriveRoot(char drive);
// The host directory that relative names on a drive start from: the host's current directory
// for the current drive, the drive's root for the others; nullptr for an unmapped drive.
const char* DriveHostCwd(char drive);

// ---- Console (dos_posix_console.cpp) ----

// Installs the keyboard-break handler: SIGINT only marks a break for the next console write.
void InstallBreakHandler();
// Whether a keyboard break waits for the next console write.
bool BreakPending();

// ---- Directory lock (dos_posix_lock.cpp) ----

// Removes the lock file of the directory this process holds locked, and drops the lock; nothing
// when it holds none. Called at every end of the program.
void ReleaseDirectoryLock();

// ---- Names (the shared rules of dos_name_rules.h) ----

using dosnames::IsForbiddenNameChar;
using dosnames::IsNullDeviceName;
using dosnames::IsValid83;
using dosnames::SameNameIgnoringCase;

// What a directory was when it was read for a case-insensitive match: its identity and the
// time of its last change (an entry added, removed or renamed, or its mode changed).
struct DirStamp {
  bool taken = false;    // the directory was read
  bool settled = false;  // the change time lay clearly before the read (see TakeDirStamp)
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec changed = {};
};

// Appends "/" + the host spelling of the name to host (a directory path of length len): the
// exact-case entry when it exists, else the first case-insensitive match in byte order, else
// the name as given. exists tells whether an entry was found. When the directory had to be
// read, readFrom (if given) gets its stamp. Gives 0, 3 when cap is too small, or 4 or 8 when
// the directory cannot be read for want of descriptors or memory.
// dirInfo, when given, is what a stat of the directory gave just now (the caller's own check of
// it), so that the directory is not looked at twice for one name.
int AppendResolvedName(char* host, int& len, int cap, const char* name, int nameLength,
                       bool& exists, DirStamp* readFrom = nullptr,
                       const struct stat* dirInfo = nullptr);

// What the last call of AppendResolvedName found by looking at the entry itself (an lstat of
// its exact spelling), if it was hostPath: so that a service that has just resolved a path need
// not look at its entry again. Given once: a second call, or any other resolution between,
// gives false.
bool TakeEntryJustLookedAt(const char* hostPath, struct stat& info);
// The same, telling also a look that found no entry of the name in any case (a failed lstat
// of its exact spelling and the directory's entries, or a settled listing): kLookedPresent
// (info filled), kLookedAbsent, or kNoLook.
inline constexpr int kNoLook = -1;
inline constexpr int kLookedAbsent = 0;
inline constexpr int kLookedPresent = 1;
int TakeLookJustTaken(const char* hostPath, struct stat& info);

// The host directory of a DOS path whose every component names a directory (the directory
// part of a search pattern): 0 when it exists and is a directory, else a DOS error number as
// DosHostPath gives it, or 3.
int DosHostDirectory(const char* dosPath, char* hostOut, int cap);

// ---- Resolved directories (dos_posix_dir_cache.cpp) ----

// A component of a DOS path: a piece of the caller's string.
struct PathComponent {
  const char* text;
  int length;
};
// Forgets every kept directory (a new drive map).
void ForgetCachedDirs();
// Appends the host spelling of the directory components parts[0, count) to host (length len),
// each of which must be an existing directory: from the longest kept directory that still
// holds, the rest resolved and kept in turn. Gives 0, 3, or the error of AppendResolvedName.
// When count > 0, dirInfo is what the stat of the last directory gave.
int AppendDirectories(char* host, int& len, int cap, const PathComponent* parts, int count,
                      struct stat& dirInfo);
// The environment entry (NAME=value) that hands the kept directories on to a program this
// process runs, or nullptr when none is kept; valid until the next call.
const char* HandOnKeptDirs();
// Whether an environment entry is such an entry, or one of HandOnListings (one handed to this
// process).
bool IsHandOnEntry(const char* environmentEntry);
// Takes the kept directories handed to this process, each to be checked at its first use.
void TakeHandedOnDirs();
// The pieces of the hand-on form: a decimal number and a space; bytes as they are. Put gives
// false when out (cap bytes, from at) has no room; Take false when the text is not one (a
// number above limit, a NUL among the bytes).
bool PutNumber(unsigned long long value, char* out, int& at, int cap);
bool PutBytes(const char* bytes, int length, char* out, int& at, int cap);
bool TakeNumber(const char*& p, unsigned long long limit, unsigned long long& value);
bool TakeBytes(const char*& p, int length, char* out);
// After a change of this process to a host directory (an entry made, deleted or renamed): the
// kept directories checked in the present moment take info, a stat of it made after the change,
// as their check; without one (nullptr) they are checked again at their next use.
void KeptDirectoryChanged(const char* hostDir, const struct stat* info);
// After a program this process ran: what was checked in the present moment is checked again.
void EndMomentChecks();
// What the check of a kept host directory gave in the present moment (its stat then, or after
// this process's last change to it), or nullptr when none was made in it.
const struct stat* MomentDirInfo(const char* hostDir);
// A stat of a host directory that is no kept directory, taken just now: within the present
// moment it stands for the directory's check (MomentDirInfo) until this process changes it.
void NoteMomentCheck(const char* hostDir, const struct stat& info);
// A directory's stamp, taken as it is opened for reading.
void TakeDirStamp(int fd, DirStamp& stamp);
// Whether a change time lay a clear margin (a clock tick and more) before now, so that any later
// change shows as another change time; whether it lies within that margin. The clock is the
// host's real one, whatever date the program is shown.
bool ChangeSettled(const struct timespec& changed);
// The margin of a filesystem that keeps change times in nanoseconds (whole-second ones: 2 s).
inline constexpr long kFineMarginNs = 20000000L;
bool WithinChangeMargin(const struct timespec& changed);

// ---- Kept directory listings (dos_posix_listing.cpp) ----

// An entry of a listing: a name of up to 16 characters (a DOS name and the 4 of a temporary
// file's ".$$$") and its d_type byte.
struct ListedEntry {
  char name[17];
  unsigned char type;
};
// A directory's entries of up to 16 characters, in ascending order of their names in capitals,
// twins of one name in byte order; valid until the next call of these services.
struct Listing {
  const ListedEntry* entries;
  int count;
  DirStamp stamp;
};
// The kept listing of a host directory while it is unchanged, else read now. False with errno
// set when the directory cannot be opened, and with errno 0 when it is too large to keep (the
// caller then reads it itself).
// dirInfo, when given, is a stat of the directory taken just now, which the check of a kept
// listing uses instead of a stat of its own.
bool ListDirectory(const char* hostDir, Listing& listing, const struct stat* dirInfo = nullptr);
// The kept listing of a host directory while it is unchanged and settled, so that it tells
// whether a name exists as surely as a look at the name itself; false (errno 0) when none is
// kept, or it no longer holds or is not settled. Never reads the directory.
bool ListKeptDirectory(const char* hostDir, Listing& listing, const struct stat* dirInfo);
// The index of the first entry whose name in capitals is above `after` (in capitals); of the
// first whose name in capitals equals `name`'s, or -1.
int FirstListedAbove(const Listing& listing, const char* after);
int FirstListedNamed(const Listing& listing, const char* name);
// Around a change of this process to a directory entry (its host path): a file created
// (added), deleted or renamed away (not added). The kept listing of its directory takes the
// change, or is forgotten when it no longer held before it.
void ListingBeforeChange(const char* hostPath);
void ListingAfterChange(const char* hostPath, bool added);
// The same around a rename: the directory of both names looked at once when it is one.
void ListingBeforeRename(const char* from, const char* to);
void ListingAfterRename(const char* from, const char* to);
// The environment entry (NAME=value) that hands the settled kept listings (of a few hundred
// entries at most) on to a program this process runs, or nullptr when none is kept; valid until
// the next call. Whether an environment entry is one; the listings handed to this process
// taken, each checked at its first use as a kept listing is.
const char* HandOnListings();
bool IsHandedListingsEntry(const char* environmentEntry);
void TakeHandedOnListings();
// After a program this process ran: the listings not settled are forgotten.
void ForgetUnsettledListings();
// Forgets every kept listing (a new drive map, the tests).
void ForgetListings();
// Whether the host path names a directory ("" is the root); info holds what stat gave.
bool IsHostDirectory(const char* host, struct stat& info);

// ---- Directory reading (getdents64 into one static buffer; scans never nest) ----

struct DirScan {
  int fd = -1;
  int pos = 0;
  int end = 0;
};
// Opens a host directory for reading its entries; false with errno set when it cannot.
bool OpenDirScan(const char* hostDir, DirScan& scan);
// Whether a failure to open a directory is a want of descriptors or memory, not of the
// directory itself; gives its DOS error number, or 0.
int ResourceError(int error);
// The next entry's name (never "." or ".."), nullptr at the end. type is the d_type byte.
const char* NextDirEntry(DirScan& scan, unsigned char& type);
void CloseDirScan(DirScan& scan);
// How many directory scans this process has opened: lets the tests see which calls read a
// directory.
long DirScansOpened();

// ---- Host errors and modes ----

// The DOS error number of a host errno.
int DosErrorFromErrno(int error, HostOp op);

// Writes all count bytes to the descriptor, again after an interrupted or short write: 0, 101
// when nothing more could be written (a full disk), or the DOS error of the failure
// (dos_posix_files.cpp).
int WriteAll(int fd, const char* buf, int count);
// Whether the mode bits let this process write the file, judged by the bits alone so that the
// DOS read-only rule also holds for root.
bool ModeAllowsWrite(const struct stat& info);
// Whether an entry is the host's null device.
bool IsNullDevice(const struct stat& info);
// Opens a host path with the flags without waiting for anyone: a FIFO, a socket, a terminal, a
// directory or any other device in a file's place is refused (5) at once, except the null
// device, and for writing a device that takes writes at once (/dev/full). 0 and fd, or the DOS
// error.
int OpenWithoutWaiting(const char* host, int flags, mode_t mode, bool reading, int& fd);
// Makes the local-time conversions follow TZ: the zone is loaded again only when TZ has another
// value than at the last call (or none was loaded yet), not for every time stamp of a run.
void FollowTimeZone();
// The DOS packed date (high 16 bits) and time (low 16 bits) of a host time stamp.
uint32_t DosPackedTime(long seconds);

// Joins a host directory and a name into out ("/" between, none doubled); false when too long.
bool JoinHostPath(const char* dir, const char* name, char* out, int cap);

}  // namespace dosposix
