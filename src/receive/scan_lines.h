// The console lines that the receive scan's branches share.
#pragma once

#include "core/text.h"
#include "files/staged_record.h"

// "Header NAME.HDR left alone: " + the reason + ".", a whole console line; kind is "Header " or
// "Staged header ". The header's name is the one found in NsvDir, whose control bytes are shown
// as '?', as every name from the network is.
void SayHeaderLeftAlone(const char* kind, const Text<8>& headerName, const char* reason);

// "Staged transfer of NAME.EXT stopped: its header NAME.HDR was replaced by an arrival; its
// parts are kept.", a whole console line, for a header headerName.HDR that is not the staged
// header of the transfer this node set up under that name (the record): another file's rejoin
// header, or a staged header that does not match the record.
void SayStagedHeaderReplaced(const StagedRecord& record, const Text<8>& headerName);

// The line said for each staged header that the scan acts on or leaves alone.
void SayStagedHeaderFound();
