// The DOS paths and host paths that parlowen-check's checks meet: the drive map in words, a DOS
// path's host path and back, and why a DOS path leads nowhere.
#pragma once

#include <string>
#include <vector>

// The drive map in words: PARLOWEN_DRIVES as set, or what holds without it.
std::string DrivesText();
// The drive letter of a DOS path (the current drive when it names none), upper case.
char DriveOf(const std::string& dosPath);
// "D:".
std::string DriveName(char drive);
// The host path of a DOS path; gives 0 or the DOS error.
int HostOf(const std::string& dosPath, std::string& host);
// The DOS path of a host path, "" when no mapped drive holds it.
std::string DosOfHost(const std::string& host);
// The current directory as a DOS path, "D:\DIR".
std::string CurrentDosDir();
// A directory without its closing backslash, as the host path services take it ("D:\" stays).
std::string WithoutClosingBackslash(std::string dir);
// "DOS error N".
std::string ErrorText(int code);
// What to do about a DOS path on a drive that is not mapped.
std::string MapDriveFix(char drive);
// Reports why a DOS path does not lead to a host path, and what to do, for the result of HostOf.
void ProblemOfUnresolved(const std::string& subject, const std::string& dosPath, int code,
                         const std::string& correct);

// A host file read whole; false when it cannot be read.
bool ReadHostFile(const std::string& path, std::string& bytes);
// The lines of a text, each without its CR LF or LF.
std::vector<std::string> TextLines(const std::string& text);
// Whether two host paths lead to the same place.
bool SameHostPlace(const std::string& a, const std::string& b);
// Whether a host file may be run (on Windows any file: the host decides by its name).
bool Executable(const std::string& host);
