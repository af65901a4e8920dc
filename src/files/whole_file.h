// Small files that are never written in place: the lines go to a temporary file beside the file
// (same directory and base name, extension ".$$$"), complete and closed, and only then is the
// temporary renamed over the file in one step. A stop at any moment leaves either no file or the
// old one, or the new one whole, never a short or empty one.
#pragma once

#include "core/text.h"

// The path with its extension replaced by ".$$$" (added when it has none).
Joined TemporaryPathFor(const Joined& path);

// Writes the lines, each followed by CR LF, to the temporary file of the path through OutFile,
// and closes it. 0, or the DOS error number of the failure; the temporary is removed then.
int WriteTemporaryFile(const Joined& path, const Joined* lines, int count);

// Renames the temporary file of the path over the path. 0, or the DOS error number of the
// failure; the temporary is removed then.
int PutTemporaryInPlace(const Joined& path);
