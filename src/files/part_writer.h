// Writing part files beside a file, by the part-file name rule: each part is written whole under
// a temporary name first and then renamed into place, so that no part file is ever seen half
// made. split.exe writes every part of a file; parlowen-resend and a sender serving a request
// write single parts, cut exactly as split.exe cuts them, and only under names that are free.
#pragma once

#include <cstdint>

#include "core/text.h"

// The temporary name a part is written under before it takes its name: NAME.$$$ beside the file,
// or NAME.$$_ when the file itself is NAME.$$$.
Joined TemporaryPartName(const Joined& fullPath);

// Writes the parts of the file at the expanded DOS path, measured at size bytes, partBytes each
// (the last one the rest), over whatever lies under their names. Gives 0, or the DOS error of the
// failure (101 as well when the file no longer ends where it was measured); every part written
// so far is removed again after a failure.
int WriteEveryPart(const Joined& fullPath, int64_t size, int64_t partBytes);

// Writes part n of the file at the expanded DOS path: the partBytes bytes from n * partBytes on
// (the last part the rest), as the part file beside the file. Neither the temporary file nor the
// part file replaces anything: each is made only while its name is free. Gives 0, or the DOS
// error number of the failure (80: the temporary or the part name is taken; 101: the file ends
// before part n); nothing of the part is left after a failure.
int WriteNewPart(const Joined& fullPath, int64_t partBytes, int n);
