// What relaynet needs of the host beyond the DOS services, over host paths: a rename that never
// replaces, and a lock held until the process ends. Several relaynet runs, and recvzip.exe, work
// on one queue at once; with these each of them takes a name of its own. (Over DOS paths the
// DOS services give the same: DosCreateNew and DosRenameNew.) The host's part is in
// tool_host_posix.cpp and tool_host_win32.cpp.
#pragma once

// ---- 0, or an error number of <cerrno> (EEXIST: the name is taken) ----

// Renames a file only when no entry holds the new name.
int HostRenameNoReplace(const char* fromHostPath, const char* toHostPath);

// Another process held the lock for the whole wait.
inline constexpr int kHostLockBusy = -1;
// Takes an exclusive lock on the file (made when missing) and holds it until the process ends,
// however it ends; waits up to waitSeconds while another process holds it. 0, kHostLockBusy,
// or an error number.
int HostHoldLock(const char* hostPath, int waitSeconds);
