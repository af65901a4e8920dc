// The checks of a transfer: the check (core/crc32.h) of the whole file and of each of its
// parts, so that the destination can tell a right part from a wrong one of the right size (a
// stray from an earlier transfer of the same name, a damaged copy, a peer's).
//
// They travel as lines after the two lines of the rejoin header, and a staged transfer keeps
// them after the five lines of its record until its last step writes the rejoin header. A
// receiver that reads the header's two lines never reads them:
//
//   REPORT.ZIP             name line
//   70000                  size
//   CRC32 1A2B3C4D         the whole file
//   CRC32 .000 89ABCDEF    part .000, then one line for each part in order
//   CRC32 .001 01234567
//   CRC32 .002 DEADBEEF
//   TRANSFER 20261226014807-00001F2A   this transfer's identity
//
// Eight capital hexadecimal digits, one blank between the words, every line ending in CR LF.
// The identity names one send of the file (the sender's date and time, and its process number
// in eight hexadecimal digits), so that the destination tells a second delivery of the same
// transfer from a new transfer of the same bytes; a header of an earlier version ends after
// the last part's line. Words after the identity, one blank apart, are left for later fields
// (the sender's address, say) and are not read here. Only a header that ends after its size
// line (blank lines aside) carries no checks and is judged by its size alone; any other line
// there that is not this layout makes the checks damaged.
#pragma once

#include <cstdint>

#include "core/crc32.h"
#include "core/text.h"
#include "core/transfer_names.h"

// The identity word: 14 digits of date and time, a '-', 8 hexadecimal digits.
inline constexpr int kIdentityLength = 23;
using TransferIdentity = Text<kIdentityLength>;

struct TransferChecks {
  uint32_t File = 0;               // the whole file
  int16_t Parts = 0;               // how many parts the checks cover
  uint32_t Part[kMostParts] = {};  // part n, n from 0 to Parts - 1
  TransferIdentity Identity;       // this transfer's, or empty (a header of an earlier version)
  int32_t From = 0;                // the sender's node number, 1 to 65535; 0 when not known
};

// What the lines after a header's size line hold.
enum class ChecksFound {
  kNone,     // nothing but blank lines: the file is judged by its size
  kValid,    // the file's check and one check for each of its parts, then at most the
             // transfer's identity, nothing after them
  kDamaged,  // any other lines: not the layout, or not one check for each part
};

// Reads the file at the DOS path once and fills in the checks of it and of each of its parts
// of kPartSize bytes. 0, or the DOS error number of the failed open or read; 101 when the file
// holds more than kMostParts parts.
int ComputeTransferChecks(const Joined& dosPath, TransferChecks& checks);
// The CRC-32 of the whole file at the DOS path and its length. 0, or the DOS error number.
int FileCrc32(const Joined& dosPath, uint32_t& crc, int64_t& length);
// The same, reading no further than one byte past `most`: a longer file gives a length above
// most (and no CRC of use) without being read through.
int FileCrc32UpTo(const Joined& dosPath, int64_t most, uint32_t& crc, int64_t& length);

// The identity of a transfer sent now by this process: the date and time, and the process
// number, "20261226014807-00001F2A".
TransferIdentity NewTransferIdentity();
// "TRANSFER 20261226014807-00001F2A", and with the sender's node number when it is known (from
// above 0) "TRANSFER 20261226014807-00001F2A FROM 7", and its reader: true, and the identity,
// when the line is that layout, with or without further words after a blank.
Joined IdentityLine(const TransferIdentity& identity, int32_t from);
bool ReadIdentityLine(const Joined& line, TransferIdentity& identity);
// The sender's node number of a valid identity line: the number after "FROM", the first word
// after the identity, when it is a plain decimal 1 to 65535 ending the line or followed by a
// blank; else 0 (not known, and nothing is sent back).
int32_t SenderOfIdentityLine(const Joined& line);

// The check lines, one after the other, for a file of partCount parts: the lines after a
// header's size line or after a record's fifth (a record that has any holds them all). Sets
// checks.Parts to partCount, and the identity when there is one, when valid.
ChecksFound ReadCheckLines(const Joined* lines, int count, int partCount, TransferChecks& checks);

// Writes the check lines on OutFile, after the lines written before them, the identity line
// last when there is one.
void PutTransferChecks(const TransferChecks& checks);
// Reads the rest of the header open on InFile, after its size line, as check lines for a file
// of partCount parts: kNone only when nothing but blank lines (or a Ctrl-Z) follows.
ChecksFound ReadHeaderChecks(int partCount, TransferChecks& checks);
