// A DOS path on a drive that the drive map leaves out: the services give DOS error 15 for it,
// which every lookup would otherwise report as "not found" or "does not exist". The lines of
// Parlowen's own that name such a path say so, and how to map the drive.
#pragma once

#include "core/text.h"

// Whether the path names a drive letter that no drive is mapped to.
bool OnUnmappedDrive(const Joined& dosPath);
// "on drive D:, which is not mapped: map it in PARLOWEN_DRIVES (for example D=/srv/bbs)",
// for a path OnUnmappedDrive holds true of.
Joined UnmappedDriveWords(const Joined& dosPath);
