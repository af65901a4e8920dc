// Two DOS services over host paths, for a tool that keeps its own files under host paths (the
// simulated network's directory): the same no-replace rename and the same lock as the DOS
// services, with DOS error numbers. The host's part is in dos_posix_files.cpp and
// dos_posix_lock.cpp, and in dos_win32_files.cpp and dos_win32_lock.cpp.
#pragma once

// Renames a host file only when no entry holds the new name, in one step: an existing target is
// never replaced. 0, 80 when the name is taken, or the DOS error number of the failure.
int DosHostRenameNew(const char* fromHostPath, const char* toHostPath);

// Takes an exclusive lock on a host file (made when missing) and holds it until the process
// ends, however it ends; the file stays. While another process holds it, waits for it for
// waitSeconds at most. 0 when held, 33 when another process held it for the whole wait, or the
// DOS error number of the failed open (4, 5, 3).
int DosHostLockFile(const char* hostPath, int waitSeconds);

// Whether this process may make and remove files in the host directory, asked of the host
// without writing anything (a read-only check such as parlowen-check's). False for a path that
// is no directory.
bool DosHostDirWritable(const char* hostDir);
