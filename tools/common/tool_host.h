// What the tools need of the host beyond the DOS services: a file created only when its name
// is free, a rename that never replaces, and a lock held until the process ends. Several runs
// of recvzip.exe, and relaynet, work on one queue at once; with these each of them takes a name
// of its own. The host's part is in tool_host_posix.cpp and tool_host_win32.cpp.
#pragma once

// The DOS error of a create or rename whose name is already taken.
inline constexpr int kDosFileExists = 80;

// Creates an empty file and opens it for writing only when no entry holds its name, as the DOS
// service "create new file" does: 0 with the handle, 80 when the name is taken, else a DOS
// error.
int ToolCreateNew(const char* dosPath, int& handle);

// Gives the file at fromDosPath the name toDosPath only when no entry holds that name; the file
// appears under its new name whole or not at all. 0, 80 when the name is taken, else a DOS
// error.
int ToolRenameNew(const char* fromDosPath, const char* toDosPath);

// ---- Over host paths: 0, or an error number of <cerrno> (EEXIST: the name is taken) ----

// Creates an empty file only when no entry holds its name.
int HostCreateNew(const char* hostPath);
// Renames a file only when no entry holds the new name.
int HostRenameNoReplace(const char* fromHostPath, const char* toHostPath);

// Another process held the lock for the whole wait.
inline constexpr int kHostLockBusy = -1;
// Takes an exclusive lock on the file (made when missing) and holds it until the process ends,
// however it ends; waits up to waitSeconds while another process holds it. 0, kHostLockBusy,
// or an error number.
int HostHoldLock(const char* hostPath, int waitSeconds);
