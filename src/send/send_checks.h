// Checks that guard both send modes: nothing is written or run for a file that cannot be
// carried whole and safely, and a split is only trusted once every part is there.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "files/transfer_checks.h"

// Called by the whole-file send and the staged set-up right after the configuration lookup and
// SetPathParts on FileName, before anything is written or run. A file that cannot be sent (not
// found, a wildcard file word, 0 bytes, more than 100 parts, an extension .HDR (so "Send.HDR"),
// a node that is not 1 to 6 letters and digits, a path
// cut by FullPath or DirPart or holding a character that changes a command line, a name that is
// not a DOS 8.3 name, a part-file extension .0??) gets one clear console line and ends the program
// with exit status 1. The file is searched for again, and FileSize is taken from that search.
void RefuseUnsendableFile();

// Called by the whole-file send after RefuseUnsendableFile: "Message.KVT" of the current
// directory (by any spelling of it) would be written over by the send's notice and deleted; it
// ends the program with one clear console line and exit status 1. A staged transfer writes no
// notice, and carries that file like any other.
void RefuseTheNoticeFile();

// Called by the whole-file send after RefuseUnsendableFile: part files of the file's name already
// beside it (a staged transfer's, another file's of the same base name, or a user's) would be
// written over by Split and deleted with the sent parts, a NAME.HDR of the current directory
// would be written over by the rejoin header and deleted with it, and a Send.HDR there (in any
// letter case) would be written over by the answer file and deleted; each ends the program with
// one clear console line and exit status 1.
void RefusePartFilesInTheWay();

// Called by both send modes once the other refusals have passed, before anything is written: the
// parts that Split writes beside the file, and the send's own small files, must fit in the room
// of their drives, each file taking whole allocation units. The whole send's small files are the
// rejoin header, Send.HDR and Message.KVT of the current directory; the staged set-up's are
// Send.HDR there and the record NAME.STG beside the file. A send that would fill a disk midway
// (and strand the header it has sent) ends the program with one console line naming the
// directory, the bytes free there and the bytes needed, and exit status 1.
void RefuseWhatDoesNotFit(bool staged);

// Called by the staged set-up after RefuseUnsendableFile, before anything is written: what
// RefusePartFilesInTheWay refuses, and what the staged transfer would write over or share a name
// with: a file with the extension .STG (the record's), a file in NsvDir (the record beside it
// would lie where the network delivers files), a NAME.HDR of any kind already in NsvDir (a
// transfer under way or an arrival waiting to be joined), and a NAME.STG beside the file that is
// not the record of a transfer that has ended. Each ends the program with one clear console line
// naming the file and exit status 1.
void RefuseWhatAStagedTransferWouldReplace();

// The sender's node number for the identity line of a send to RunState.Node: none (0) for a
// destination the loop of replies is turned off for.
int32_t SenderWord();

// Whether the file at the path is a whole record whose staged header is gone from the NsvDir it
// names: left by a transfer that has ended (or by a set-up or a last step that was stopped), and
// replaced by a new record. Reads the header's name from RunState.NamePart.
bool RecordOfAnEndedTransfer(const Joined& path);

// Called by both send modes once the other refusals have passed, before anything is written:
// reads the file once for the checks of it and of each of its parts, which the rejoin header (or
// the staged transfer's record) carries. A file that cannot be read, or that no longer makes the
// parts of the size found for it, ends the program with one clear console line and exit status 1.
void TakeTransferChecks(TransferChecks& checks);

// After Split: true when every part file of the file (PartCountFor(FileSize) of them, by the
// part-file name rule) exists with its size.
bool PartFilesComplete();

// After Split, once PartFilesComplete: the first part file whose bytes do not give its check (a
// Split that cut a part wrong, with the right size), or -1 when every part matches.
int PartFileNotMatching(const TransferChecks& checks);

// Deletes every part file of the file that exists (after a failed split or send).
void RemovePartFiles();

// Has Split cut the file by the answers in SEND.HDR: "/c Split <SEND.HDR>NUL", once more in the
// form with a blank before ">NUL" when the interpreter ran nothing (no part file at all).
void RunSplit();
