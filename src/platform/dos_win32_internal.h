// Shared pieces of the Win32 implementation of the DOS services: the table of open files,
// host paths of DOS paths, and the mapping of Windows errors to DOS error numbers. Only the
// dos_win32_*.cpp files include this header.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/dos_name_rules.h"
#include "platform/dos_shared.h"

namespace doswin32 {

using dosnames::IsForbiddenNameChar;
using dosnames::IsNullDeviceName;

using dosshared::CopyCut;
using dosshared::HostOp;
using dosshared::kDosDiskReadError;
using dosshared::kDosNotSameDevice;

// ---- Windows errors ----

// The DOS error number of a Windows error (GetLastError).
int DosErrorFromWin32(DWORD error, HostOp op);

// ---- Paths (dos_win32_drives.cpp) ----

// Resolves a DOS path to a full Windows path. With wholeIsDirectory every component names a
// directory that must exist; otherwise the directory part must exist and the last component is
// a name that need not. Gives 0 or the DOS error number, as DosHostPath does.
int FullHostPath(const char* dosPath, bool wholeIsDirectory, char* hostOut, int cap);
// The attributes of a host path, or INVALID_FILE_ATTRIBUTES (GetLastError tells why).
DWORD HostAttributes(const char* hostPath);
// Whether a host path names the null device.
bool IsNullDevice(const char* hostPath);
// The DOS packed date (high 16 bits) and time (low 16 bits) of a Windows file time, local.
uint32_t DosPackedTime(const FILETIME& written);

// ---- Open files (dos_win32_files.cpp) ----

// The Windows handle of an open DOS handle, or INVALID_HANDLE_VALUE.
HANDLE HandleOf(int handle);

// ---- Console (dos_win32_console.cpp) ----

// Installs the keyboard-break handler: a break only marks itself for the next console write.
void InstallBreakHandler();
// Whether a keyboard break waits for the next console write.
bool BreakPending();

// ---- Directory lock (dos_win32_lock.cpp) ----

// Deletes the lock file of the directory this process holds locked, and drops the lock; nothing
// when it holds none. Called at every end of the program.
void ReleaseDirectoryLock();

}  // namespace doswin32
