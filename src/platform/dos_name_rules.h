// The DOS name rules that every host implementation of the DOS services shares: which
// characters a name may hold, what a valid 8.3 name is, the null device, and the 8.3 wildcard
// match of the directory search (name and extension compared as 8- and 3-character fields).
// Only the host implementations (dos_posix_*.cpp, dos_win32_*.cpp) and their tests include it.
#pragma once

#include "platform/dos.h"  // DosUpper

namespace dosnames {

// A character DOS forbids in a file name: * ? < > | " + , ; = [ ] : blank, control characters.
bool IsForbiddenNameChar(char c);
// Whether a host name is a valid 8.3 name (1 to 8 characters, optionally a dot and 1 to 3).
bool IsValid83(const char* name);
// Case-insensitive equality of two names (letters a to z only).
bool SameNameIgnoringCase(const char* a, const char* b, int bLength);
// "NUL", or "NUL" with an extension, in any case: the null device.
bool IsNullDeviceName(const char* name, int length);

// ---- The 8.3 wildcard match ----

inline constexpr int kFieldLength = 11;  // 8 name characters and 3 extension characters
inline constexpr int kNameCap = 13;      // a DOS name and its NUL

bool HasWildcard(const char* name);
// The 11-character match fields of a wildcard pattern: capitals, '*' as '?' to the end of its
// field, blanks after the end; characters beyond a field are ignored.
void PatternFields(const char* pattern, char* fields);
// The 11-character fields of a valid 8.3 name, in capitals, padded with blanks.
void NameFields(const char* name, char* fields);
// Whether a name's fields match a pattern's ('?' matches any character, the padding included).
bool FieldsMatch(const char* patternFields, const char* nameFields);
// The name in capitals, cut to the 12 characters of a DOS name.
void UpperName(const char* name, char* out);
// Splits a search pattern into its directory part (copied into dirOut, separator kept) and its
// last component, which is returned.
const char* SplitPattern(const char* pattern, char* dirOut, int cap);

}  // namespace dosnames
