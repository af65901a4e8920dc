// The replies a destination sends back to the sender of a transfer: a receipt once it has joined
// the transfer, a request for the parts it still lacks. Each is a small text file that the relay
// tool carries to the sender's NSV directory under a name of its own, NNNNNNNN.PWR (a receipt)
// or NNNNNNNN.PWQ (a request), NNNNNNNN the CRC-32 of the transfer's identity in eight capital
// hexadecimal digits: no receive scan takes it for a header (it is no .HDR) or a part (no .0??),
// so a node that does not know replies leaves it alone. Lines end in CR LF:
//
//   Parlowen receipt                              Parlowen request
//   TRANSFER 20261226014807-00001F2A FROM 7       TRANSFER 20261226014807-00001F2A FROM 7
//   CRC32 1A2B3C4D                                CRC32 1A2B3C4D
//   JOINED 20261227                               PARTS .001 .003
//                                                 ASKED 20261228
//
// the transfer's identity and the node that replies (the destination), the CRC-32 of the whole
// file as its header gives it, and the day of the join; a request names the parts it asks for,
// at most kPartsALine on a PARTS line, in ascending order, and the day it was asked. Nothing else
// is a reply: a file that is not exactly this layout is refused.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/transfer_names.h"
#include "files/transfer_checks.h"

inline constexpr int kPartsALine = 20;
// The longest reply a node reads: a request for every part, with room to spare.
inline constexpr int kReplyMax = 1024;

struct Reply {
  bool Request = false;
  TransferIdentity Identity;
  int32_t From = 0;  // the node that replies
  uint32_t Crc = 0;
  int32_t Day = 0;  // YYYYMMDD: of the join, or of the request
  bool Wanted[kMostParts] = {};
};

// The loop of replies is turned off for a node by naming it in PARLOWEN_NO_REPLIES (node numbers
// apart by blanks or commas; "*" for every node): this node sends it no receipt or request, and
// its sends to it carry no FROM, so that it sends none back either.
bool RepliesOffFor(int32_t node);

// NNNNNNNN.PWR or NNNNNNNN.PWQ for the transfer.
Text<12> ReplyName(const TransferIdentity& identity, bool request);
// True when the 8.3 name is that of a reply of the kind: eight capital hexadecimal digits and
// the extension.
bool IsReplyName(const Joined& name, bool request);

// The reply's bytes, and the file made of them at the DOS path, created only where no file of
// that name is (0, 80 when one is in the way, or the DOS error of the write; nothing is left
// behind of a failed write).
int ReplyBytes(const Reply& reply, char* buffer, int cap);
int WriteReplyFile(const Joined& dosPath, const Reply& reply);
// True, and the reply, when the bytes are exactly a reply's layout.
bool ReadReply(const char* bytes, int length, Reply& reply);
