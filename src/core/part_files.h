// The part-count rule and the part-file name rule.
#pragma once

#include <cstdint>

#include "core/path_rule.h"
#include "core/text.h"

// The number of parts of kPartSize bytes a file of `size` bytes is cut into.
int16_t PartCountFor(int32_t size);
// The size of part n of a file of `size` bytes in `count` parts: kPartSize for every part but the
// last, which holds the rest.
int32_t ExpectedPartSize(int n, int count, int32_t size);
// ".000" to ".099": the extension of part n (0 to 99).
Joined PartExtension(int n);
// The part file n of the file: beside it, its base name with the extension of part n.
Joined PartFileName(const PathParts& file, int n);
