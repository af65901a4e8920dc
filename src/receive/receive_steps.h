// The two branches of the receive scan, one for each kind of header. Both run while the header
// is still open for reading; the scan closes it afterwards.
#pragma once

#include "front/text.h"

// A rejoin header whose line 1 has been read into FileName: joins the announced file in NsvDir
// when every part is there, then deletes the parts and the header named after the file.
void RejoinAnnouncedFile(const Text<8>& headerName);

// A staged header whose line 1 has been read: reads its fields and hands them to SendNextPart.
// False when the header was refused and left alone; it then does not count as the run's staged
// header.
bool HandOverStagedHeader(const Text<8>& headerName);

// "Header NAME.HDR left alone: " + the reason + ".", a whole console line.
void SayHeaderLeftAlone(const char* kind, const Text<8>& headerName, const char* reason);
