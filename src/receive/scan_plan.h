// The receive scan's plan: for each header of NsvDir, in the order in which the scan meets them,
// what a receive run does with it and why. The plan is made one header at a time as the scan
// walks (ScanReach carries what the headers before it decided), so it holds no list. The receive
// scan carries each header's plan out; parlowen-status prints it. Making a plan reads the header
// (and, for a header with check lines, the parts it announces), the note of an interrupted join
// in the lock file and the room on NsvDir's drive, looks at NsvDir and the current directory,
// and changes nothing: it writes no file and says nothing on the console.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "files/header_judgement.h"
#include "files/header_reader.h"
#include "files/staged_record.h"
#include "files/transfer_checks.h"
#include "receive/joined_memory.h"
#include "relay/run_lock.h"

// What the run does with one header.
enum class ScanAction : uint8_t {
  kLeftAlone,     // a header that must not be acted on; Why says why, in the run's words
  kNotJoinable,   // a rejoin header whose size is not 1 to kMostParts parts: left alone
  kNameInTheWay,  // a rejoin header whose file's name is taken in NsvDir (a file or a
                  // directory): the parts wait until it is moved away
  kJoinWaits,     // a rejoin header whose parts are not all there whole: Join says why
  kSetAside,      // a rejoin header with checks, parts of which are here and do not match them,
                  // or are missing while a copy set aside earlier matches: those are set aside
                  // (Fails), these taken back (TakeBack), and the header waits for the rest
  kNoRoom,        // a rejoin header whose parts are all there, but NsvDir's drive has no room
                  // for the joined file: the parts wait
  kJoin,          // a rejoin header whose parts are all there: the file is joined
  kFinishJoin,    // the join of an earlier run, killed after its copy, made the whole file: its
                  // parts and header are deleted
  kMakeEmpty,     // a rejoin header of size 0 (a file of no parts): the empty file is made
  kSecondCopy,    // a rejoin header with checks of a file joined here before from the same bytes
                  // (Remembered): a second copy of that transfer, whose header and parts are
                  // deleted; with an identity at once, with those of its parts that are here
                  // and match their checks (others are not its own and stay), without one once
                  // its parts are all here and match
  kStagedStep,    // the run's staged header: its daily step when Due
  kStagedWaits,   // a staged header of this node's met after the run's: the scan ends here
};

// How far the scan has gone, carried from one header's plan to the next.
struct ScanReach {
  bool StagedSeen = false;  // a header before this one is the run's staged header
  Text<79> StagedFile;      // the file of that header's transfer
  bool Ended = false;       // the scan has ended before this header
  Text<8> EndHeader;        // the header at which it ended
  // The join that a run killed midway noted in the lock file, and whether a header of its file
  // has been planned.
  JoinNote Interrupted;
  bool InterruptedMet = false;
};

// The reach of a scan that starts: nothing before it, and the note of an interrupted join.
void StartScan(ScanReach& reach);

struct HeaderPlan {
  Text<8> Header;  // the header's base name; the header is Header.HDR in NsvDir
  HeaderKind Kind;
  ScanAction Action;
  // False when the scan ends before the header: a run does not open it, and Action tells what
  // a run that reached it would do.
  bool Reached;
  Joined Why;  // kLeftAlone: the reason
  // A record of this node's staged transfer lies under the header's name, and the header is not
  // that transfer's staged header (an arrival took its place): Record holds the record.
  bool Replaced;
  StagedRecord Record;
  // The file the header names: the name line as read, and in capitals as joined or staged.
  Text<79> NameLine;
  Text<12> File;
  int32_t Size;       // its size as the header gives it
  int16_t PartCount;  // the parts that size makes (from kNotJoinable on, and for own staged)
  // kJoinWaits, kJoin: the parts in NsvDir and the judgement of them.
  RejoinParts Parts;
  JoinState Join;
  // Rejoin headers of a joinable size or 0: what follows the size line; Sums when kValid.
  ChecksFound Checks;
  TransferChecks Sums;
  // kSetAside: the parts here that do not match their checks (their size or CRC), and how many.
  bool Fails[kMostParts];
  int16_t Failing;
  // kSetAside: the parts missing here, or failing, of which a copy set aside earlier matches the
  // check (header_judgement.h), and how many: the run takes them back.
  bool TakeBack[kMostParts];
  int16_t TakingBack;
  // kNoRoom (and kJoin): the bytes free on NsvDir's drive and the bytes the joined file takes.
  int64_t FreeBytes;
  int64_t NeededBytes;
  // The header's file is the join noted by a killed run (ScanReach::Interrupted); PartMade when
  // what lies under the file's name is the start of that join (the killed copy's work), which the
  // run deletes before it goes on as the plan says.
  bool Interrupted;
  bool PartMade;
  // A header with checks whose name line, size, file CRC and identity are those of a join
  // remembered in NsvDir (joined_memory.h): IsRemembered, and the entry. With an identity, the
  // action is kSecondCopy at once. Without one, its parts wait for the rest as any header's;
  // once all are here and match, the action is kSecondCopy, whatever lies under the file's
  // name. A killed run's removal of such a copy (the interrupted note) is finished even with
  // parts gone.
  bool IsRemembered;
  RememberedJoin Remembered;
  // kStagedStep, kStagedWaits: the transfer's state as its header gives it.
  int16_t NextPart;
  Text<6> Node;
  int16_t Month;
  int16_t Day;
  bool Due;             // a step is due today
  bool PartsLeft;       // the next step sends a part (else the rejoin header)
  Joined NextPartFile;  // PartsLeft: the part file it sends, beside the staged file
};

// The join a header with valid checks makes, as the memory of joins knows it.
JoinKey JoinKeyOf(const HeaderPlan& plan);

// The plan of the header headerName.HDR found in NsvDir, after the headers planned before it
// with the same reach; the reach then goes on past it. The header is read and closed; its fields
// are left in RunState as the header reader, the judgement of found headers and the path parts
// set them (PartCount too for a staged header of this node's), for the run to act on.
void PlanHeader(const Text<8>& headerName, ScanReach& reach, HeaderPlan& plan);
