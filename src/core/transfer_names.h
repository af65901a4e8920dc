// The names and limits of a transfer: where its headers, parts and joined file lie, the fixed
// names of the answer file, the notice and the hidden files of NsvDir, the staged header's mark,
// the command tails that hand a file to the relay tool, the size of a part and the most parts a
// file has. Every place that builds one of these names, forms or limits takes it from here.
#pragma once

#include <cstdint>

#include "core/path_rule.h"
#include "core/text.h"

// The size of one part of a transfer, "30k": whole kilobytes, as Split is told it.
inline constexpr int32_t kPartSize = 30720;
static_assert(kPartSize % 1024 == 0, "Split cuts parts of whole kilobytes");
// The part-file names .000 to .099 cover parts 0 to 99.
inline constexpr int kMostParts = 100;
// The largest file a transfer carries: 100 parts of 30720 bytes, 3,072,000 bytes.
inline constexpr int32_t kLargestFile = static_cast<int32_t>(kMostParts) * kPartSize;

// The extension of every header.
inline constexpr char kHeaderExtension[] = ".HDR";
// The answer file fed to Split and to the relay tool's mail command.
inline constexpr char kAnswerFile[] = "Send.HDR";
// The notice mailed to the destination's operator.
inline constexpr char kNoticeFile[] = "Message.KVT";
// Line 1 of a staged header; any other line 1 makes a rejoin header.
inline constexpr char kStagedMark[] = "30k Part Transfer";
// The extensions of the part files, as the copy and the deletions match them (written in two
// pieces so that no trigraph forms).
inline constexpr char kPartPattern[] =
    ".0?"
    "?";
// The part-file extension rule: an extension (the characters after its dot) that begins with 0
// is matched by the pattern .0?? with which the part files are joined and deleted.
inline bool IsPartFileExtension(const char* extension) {
  return extension[0] == '0';
}

// The extension of a staged transfer's record, NAME.STG beside the staged file, and its line 1.
inline constexpr char kRecordExtension[] = ".STG";
inline constexpr char kRecordMark[] = "30k Part Transfer Record";

// The command tail that has Split cut the file named in the answer file.
inline constexpr char kSplitTail[] = "/c Split <SEND.HDR>NUL";
// The answer that tells Split the size of a part, in kilobytes: "30".
Joined SplitPartSizeAnswer();

// The relay tool's send of one file (a header or a part) to the node: "/c Recvzip -nNODE FILE>NUL".
Joined RelaySendTail(const Text<6>& node, const Joined& file);
// The relay tool's mail of the notice to the node, its answer read from the answer file:
// "/c Recvzip -nNODE -m Message.KVT <Send.HDR>NUL".
Joined RelayMailTail(const Text<6>& node);

// The hidden files of NsvDir: dot-files, which no DOS name, search, copy pattern or arrival can
// reach. The lock that keeps one run at a time on the node, which also carries the note of a
// join under way; the memory of the files joined there, and the temporary file it is written
// through.
inline constexpr char kLockFileName[] = ".parlowen-lock";
inline constexpr char kJoinedMemoryName[] = ".parlowen-joined";
inline constexpr char kJoinedMemoryTemporaryName[] = ".parlowen-joined.new";
// The record of the transfers this node sent, and its temporary.
inline constexpr char kSentRecordName[] = ".parlowen-sent";
inline constexpr char kSentRecordTemporaryName[] = ".parlowen-sent.new";
// The destination's memory of the parts it asked senders for, and its temporary.
inline constexpr char kAskedMemoryName[] = ".parlowen-asked";
inline constexpr char kAskedMemoryTemporaryName[] = ".parlowen-asked.new";
// The last replies this node refused, one line each, and its temporary.
inline constexpr char kRefusedRepliesName[] = ".parlowen-refused";
inline constexpr char kRefusedRepliesTemporaryName[] = ".parlowen-refused.new";
// The last replies, parts and headers of the loop between the two ends that did not go out (the
// relay tool's reason, a file in the way), one line each, and its temporary.
inline constexpr char kUnsentRepliesName[] = ".parlowen-unsent";
inline constexpr char kUnsentRepliesTemporaryName[] = ".parlowen-unsent.new";
// The note of the whole sends whose rejoin header was handed to the relay tool and that have
// not ended whole (send/send_note.h), and the temporary file it is written through.
inline constexpr char kSendNoteName[] = ".parlowen-sending";
inline constexpr char kSendNoteTemporaryName[] = ".parlowen-sending.new";
// Every temporary above: one that a run killed while writing through it left is never read, and
// the next run removes it once it holds the lock.
inline constexpr const char* kHiddenTemporaryNames[] = {
    kJoinedMemoryTemporaryName,   kSentRecordTemporaryName,    kAskedMemoryTemporaryName,
    kRefusedRepliesTemporaryName, kUnsentRepliesTemporaryName, kSendNoteTemporaryName};

// The rejoin header of the file of base name `name`: NAME.HDR in the current directory, where a
// send writes it.
Joined RejoinHeaderPath(const Text<8>& name);
// The header of the file of base name `name` in the NSV directory nsvDir (closed with a
// backslash): a staged header, or an arrived rejoin header.
Joined NsvHeaderPath(const Joined& nsvDir, const Text<8>& name);
// The pattern that matches every part file of the file of base name `name` in dir (empty, or
// closed with a backslash): DIR\NAME.0??, as the copy joins them and del deletes them.
Joined PartFilesPattern(const Joined& dir, const Text<8>& name);
// The file that a rejoin header announces, joined in the NSV directory nsvDir (closed with a
// backslash) under its own name: NSV\NAME.EXT.
Joined JoinedFilePath(const Joined& nsvDir, const Text<8>& name, const Text<4>& ext);
// The record of the staged transfer of the file: NAME.STG beside it.
Joined StagedRecordPath(const PathParts& file);

// The extensions of the replies a destination sends the sender of a transfer (reply_files.h):
// the receipt of a join, and the request for missing parts.
inline constexpr char kReceiptExtension[] = ".PWR";
inline constexpr char kRequestExtension[] = ".PWQ";
