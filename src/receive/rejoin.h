// The rejoin branch of the receive scan. It runs while the header is still open for reading; the
// scan closes it afterwards.
#pragma once

#include "core/text.h"

// A rejoin header whose line 1 has been read into FileName: joins the announced file in NsvDir
// when every part is there, then deletes the parts and the header named after the file.
void RejoinAnnouncedFile(const Text<8>& headerName);
