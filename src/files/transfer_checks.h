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
//
// Eight capital hexadecimal digits, one blank between the words, every line ending in CR LF,
// nothing after the last part's line. A header that ends after its size line, or whose third
// line does not begin with "CRC32 ", carries no checks and is judged by its size alone.
#pragma once

#include <cstdint>

#include "core/crc32.h"
#include "core/text.h"
#include "core/transfer_names.h"

struct TransferChecks {
  uint32_t File = 0;               // the whole file
  int16_t Parts = 0;               // how many parts the checks cover
  uint32_t Part[kMostParts] = {};  // part n, n from 0 to Parts - 1
};

// What the lines after a header's size line hold.
enum class ChecksFound {
  kNone,     // nothing, or lines of another kind: the file is judged by its size
  kValid,    // the file's check and one check for each of its parts, nothing after them
  kDamaged,  // check lines that are not the layout, or not one for each part
};

// Reads the file at the DOS path once and fills in the checks of it and of each of its parts
// of kPartSize bytes. 0, or the DOS error number of the failed open or read; 101 when the file
// holds more than kMostParts parts.
int ComputeTransferChecks(const Joined& dosPath, TransferChecks& checks);
// The CRC-32 of the whole file at the DOS path and its length. 0, or the DOS error number.
int FileCrc32(const Joined& dosPath, uint32_t& crc, int64_t& length);

// The check lines, one after the other, for a file of partCount parts: the lines after a
// header's size line or after a record's fifth. Sets checks.Parts to partCount when valid.
ChecksFound ReadCheckLines(const Joined* lines, int count, int partCount, TransferChecks& checks);

// Writes the check lines on OutFile, after the lines written before them.
void PutTransferChecks(const TransferChecks& checks);
// Reads the rest of the header open on InFile, after its size line, as check lines for a file
// of partCount parts.
ChecksFound ReadHeaderChecks(int partCount, TransferChecks& checks);
