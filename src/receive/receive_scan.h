// The receive mode, -r.
#pragma once

#include "core/text.h"
#include "files/staged_record.h"

// Handles every header in NsvDir: rejoin headers by joining their files, the first staged header
// by the daily step of its transfer.
void ReceiveScan();

// "Header NAME.HDR left alone: " + the reason + ".", a whole console line.
void SayHeaderLeftAlone(const char* kind, const Text<8>& headerName, const char* reason);

// "Staged transfer of NAME.EXT stopped: its header NAME.HDR was replaced by an arrival; its
// parts are kept.", a whole console line, for a header headerName.HDR that is not the staged
// header of the transfer this node set up under that name (the record): another file's rejoin
// header, or a staged header that does not match the record.
void SayStagedHeaderReplaced(const StagedRecord& record, const Text<8>& headerName);
