// The Binkley-style outbound that binkd sends from: where a destination's files are listed, and
// the busy flag that keeps a mailer and recvzip.exe from working on one node's lists at once.
//
//   - A node of this node's zone has its lists in the outbound itself, a node of another zone Z
//     in the outbound's name + "." + Z in three hexadecimal digits ("outb.002"), beside it.
//   - A node's lists are named NNNNFFFF: its net and node in four hexadecimal digits each
//     ("00010007"). A point's lists lie in the directory NNNNFFFF.pnt of its node, named
//     0000PPPP after the point.
//   - NNNNFFFF.flo lists files to send, one host path a line; the prefix "^" has the mailer
//     delete the file once it is sent. NNNNFFFF.out is a packet of netmail to send.
//   - NNNNFFFF.bsy, created exclusively, says the node is busy: whoever made it may change the
//     node's lists until it removes it. binkd writes its process number into the flags it makes;
//     recvzip.exe writes its own and its name ("4711 recvzip.exe"), so that a flag left by a
//     recvzip.exe that was stopped outright is known for one and taken over.
//
// Names are written in small letters, as binkd writes its own busy flags on this host.
#pragma once

#include "core/text.h"
#include "recvzip/binkp/binkp_config.h"

// A node's place in the outbound: the directory of its lists, and their base name.
struct OutboundPlace {
  Joined Dir;   // DOS path, no closing backslash
  Joined Base;  // NNNNFFFF or 0000PPPP
};

// Where the lists of `to` are, seen from `self` with binkd's outbound for self's zone.
OutboundPlace PlaceOf(const Joined& outbound, const FtnAddress& self, const FtnAddress& to);
// Makes the directories of the place that are missing (a zone's outbound, a point's directory);
// the outbound itself must exist. Gives 0 or the DOS error.
int MakePlaceDirs(const Joined& outbound, const OutboundPlace& place);

// Milliseconds between two tries of the busy flag.
inline constexpr int kBusyRetryMilliseconds = 100;

// The seconds TakeBusyFlag waits for a flag another holds: PARLOWEN_BSY_WAIT when it is a whole
// number from 0 to 3600, else 10.
int BusyWaitSeconds();

// Creates the place's busy flag, trying again every kBusyRetryMilliseconds while another holds
// it, for BusyWaitSeconds() at most (0: one try). A flag of a recvzip.exe whose process no longer
// runs is removed first. Gives 0, 80 when it stayed taken, or the DOS error.
int TakeBusyFlag(const OutboundPlace& place);
// The text of the busy flag recvzip.exe process `id` makes.
Joined BusyFlagText(int32_t id);
// The process number in a busy flag's text of recvzip.exe's, or 0 for any other text (binkd's,
// an operator's, a damaged one).
int32_t RecvzipFlagProcess(const char* text, int length);
// Removes the busy flag this run made.
int ReleaseBusyFlag(const OutboundPlace& place);
// The busy flag's DOS path.
Joined BusyFlagPath(const OutboundPlace& place);
// The DOS path of one of the place's lists: Dir\Base.extension.
Joined ListPath(const OutboundPlace& place, const char* extension);

// Adds the line "^" + hostPath to the place's flow file (.flo), written whole beside it and
// renamed over it, so the list is never seen half-written; a last line without its line end
// is closed first. Only while holding the busy flag. Gives 0 or the DOS error.
int AddToFlowFile(const OutboundPlace& place, const char* hostPath);
// Whether the flow file names the host path on one of its lines (with or without a prefix).
bool FlowFileNames(const OutboundPlace& place, const char* hostPath);
