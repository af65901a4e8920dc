// Writing part files beside a file, by the part-file name rule: each part is written whole under
// a temporary name first and then renamed into place, so that no part file is ever seen half
// made. split.exe writes every part of a file; parlowen-resend writes single parts, cut exactly
// as split.exe cuts them, and only under names that are free.
#pragma once

#include <cstdint>

#include "core/text.h"

// The most parts that the part-file name rule can name.
inline constexpr int kMaxParts = 100;

// Writes the parts of the file for the part size, beside it by the part-file name rule. Gives the
// number of parts, or -1 with the reason in error (nothing left behind); fullPath gets the file's
// expanded path.
int WriteParts(const Joined& file, int64_t partBytes, Joined& fullPath, Joined& error);

// The temporary name a part is written under before it takes its name: NAME.$$$ beside the file,
// or NAME.$$_ when the file itself is NAME.$$$.
Joined TemporaryPartName(const Joined& fullPath);

// Writes part n of the file at the expanded DOS path: the partBytes bytes from n * partBytes on
// (the last part the rest), as the part file beside the file. Neither the temporary file nor the
// part file replaces anything: each is made only while its name is free. Gives 0, or the DOS
// error number of the failure (80: the temporary or the part name is taken; 101: the file ends
// before part n); nothing of the part is left after a failure.
int WriteNewPart(const Joined& fullPath, int64_t partBytes, int n);
