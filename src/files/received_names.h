// The judgement of a header that arrived in NsvDir: the names read from it are checked before
// any of them reaches a command line or a file path. Nothing here writes to the console or
// changes a file, so a tool that only reports on headers judges them the same way.
#pragma once

#include "core/text.h"
#include "files/staged_record.h"

// After SetPathParts on a checked name line: true when NamePart and ExtPart hold the name in
// capitals and DirPart + NamePart + ExtPart is FullPath, that is nothing was cut because the
// current directory is too long.
bool PathPartsNameTheFile(const Text<79>& nameLine);

// The path parts of a file joined in NsvDir, from a checked name line: NamePart and ExtPart the
// name in capitals, DirPart NsvDir, FullPath the two joined. Nothing of the current directory
// goes in: the join happens in NsvDir only.
void SetJoinedFileParts(const Text<79>& nameLine);

// Why a rejoin header found as headerName.HDR, whose name line is in FileName, must not be
// acted on; nullptr when it may. sizeIsNumber tells whether its size line was a number. Sets
// the path parts of the named file in NsvDir.
const char* RejoinHeaderFault(const Text<8>& headerName, bool sizeIsNumber);

// Why a staged header whose fields have been read, found as headerName.HDR, must not be acted
// on; nullptr when it may. Sets the path parts of the named file.
const char* StagedHeaderFault(const Text<8>& headerName);

// The record of a staged transfer that this node set up under the base name of the header
// headerName.HDR: NAME.STG in the current directory, a whole record that names this NsvDir. A
// current directory that is NsvDir holds no record of this node's: the network writes there.
// True, and the record, when there is one.
bool FindStagedRecord(const Text<8>& headerName, StagedRecord& record);

// True when the record holds the fields just read from the staged header: the name line
// (FileName), the size (FileSize) and the node (StagedNode).
bool StagedRecordMatches(const StagedRecord& record);
