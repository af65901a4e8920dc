// What a send or a set-up that was stopped (killed, or its machine gone down) leaves in the way of
// the same command run again, recognised as its own and cleared, so that the operator's second
// try (or the daily run's) goes through as the first would have.
//
// A file is taken for a leftover only when its bytes show it: a part file holds exactly the bytes
// of that part of the file (so the file itself still holds everything it held); the rejoin header
// of a stopped -s is, byte for byte, what this send writes under the stopped send's identity, or
// the first bytes of it (a write cut short). And only where the run's own
// mark says a run of it stopped: the note of sends (send_note.h) for -s, the staged header's
// temporary file in NsvDir (NAME.$$$, written before anything else and removed last) for -p.
// Anything else stays where it is, and the refusals that follow name it as before.
//
// Each clears all or nothing: when any file in the way is not a leftover, nothing is removed and
// the refusal speaks. The console shows nothing of it (a cleared run's lines are those of a
// first run); the log names what was removed.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "files/transfer_checks.h"

// Whether the rejoin header at headerPath holds the first bytes (or all) of the rejoin header of a
// transfer of the file at filePath (name line, size, and its checks now, identity aside) that
// this node sent: one in the sent record (files/sent_record.h) of that path, CRC-32 and part
// count, under its identity, with this node's number after it or none; or a whole rejoin header
// of the name line whose checks and identity are a recorded transfer's of that path (sent before
// the file changed). What a run that was stopped while it sent such a header (a last step, a
// header sent again) left beside it.
bool LeftRejoinHeaderOf(const Joined& headerPath, const Joined& filePath, const Joined& nameLine,
                        int32_t size, const TransferChecks& fileChecks);

// The whole-file send, after RefuseUnsendableFile and before RefuseTheNoticeFile: when the note
// of sends holds a stopped send of this file (name line, size and CRC-32) to this node, removes
// the rejoin header NAME.HDR of the current directory and the part files beside the file that it
// left (its Send.HDR and Message.KVT the send writes over anyway). A staged transfer of the file
// under way beside it (its record there) keeps its parts, and nothing is removed then. A rejoin
// header of a recorded transfer of the file (LeftRejoinHeaderOf) goes also without a note.
void ClearWhatAStoppedSendLeft();

// The staged set-up, after RefuseUnsendableFile and before RefuseWhatAStagedTransferWouldReplace:
// when NsvDir holds the staged header's temporary file of a set-up of this file (name line and
// size) and no staged header NAME.HDR, removes the part files beside the file and that
// temporary file. A record beside the file is then one whose header is gone, which the set-up
// replaces anyway, and a Send.HDR one that it replaces. And, while no staged transfer of the file
// is under way, a rejoin header of a recorded transfer of it in the current directory
// (LeftRejoinHeaderOf).
void ClearWhatAStoppedSetUpLeft();
