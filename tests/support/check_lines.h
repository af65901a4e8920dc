// The check lines that a rejoin header and a staged transfer's record carry after their own
// lines, computed from the bytes by a plain bitwise CRC-32 (the polynomial of zip and PNG) of
// the tests' own, so that an expectation never repeats the program's code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace testsupport {

inline uint32_t PlainCrc32(const std::string& bytes, size_t from = 0,
                           size_t count = std::string::npos) {
  uint32_t crc = 0xFFFFFFFFu;
  const size_t end = count == std::string::npos ? bytes.size() : from + count;
  for (size_t i = from; i < end; ++i) {
    crc ^= static_cast<unsigned char>(bytes[i]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline std::string Hex8(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// The check lines of a file of these bytes: "CRC32 " and the whole file's CRC, then
// "CRC32 .000 " and part 0's, one line per part of 30720 bytes, each line with CR LF.
inline std::vector<std::string> CheckLineList(const std::string& bytes) {
  constexpr size_t kPart = 30720;
  std::vector<std::string> lines = {"CRC32 " + Hex8(PlainCrc32(bytes))};
  for (size_t at = 0, n = 0; at < bytes.size(); at += kPart, ++n) {
    char word[16];
    std::snprintf(word, sizeof word, ".%03zu", n);
    lines.push_back("CRC32 " + std::string(word) + " " +
                    Hex8(PlainCrc32(bytes, at, std::min(kPart, bytes.size() - at))));
  }
  return lines;
}
inline std::string CheckLines(const std::string& bytes) {
  return CrLf(CheckLineList(bytes));
}

// The rejoin header that a send of these bytes under the name line writes: the two lines, then
// the check lines.
inline std::string RejoinHeaderBytes(const std::string& nameLine, const std::string& bytes) {
  return CrLf({nameLine, std::to_string(bytes.size())}) + CheckLines(bytes);
}

// A header or record that a send writes ends with its transfer's identity,
// "TRANSFER 20260304101500-00001F2A" and CR LF, or, from a sender that knows its own node
// number, "TRANSFER 20260304101500-00001F2A FROM 7". The bytes before that line, the identity
// word and the sender's number (empty when none); identity is empty (and rest the whole) when
// the last line is not that layout.
struct WithIdentity {
  std::string rest;
  std::string identity;
  std::string from;
};
inline WithIdentity SplitIdentity(const std::string& bytes) {
  const std::string word = "TRANSFER ";
  constexpr size_t kWord = 23;
  const size_t at = bytes.rfind("\r\n" + word);
  const size_t from = at == std::string::npos ? 0 : at + 2;
  if (at == std::string::npos || bytes.size() < from + word.size() + kWord + 2 ||
      !bytes.ends_with("\r\n")) {
    return {bytes, "", ""};
  }
  const std::string id = bytes.substr(from + word.size(), kWord);
  for (size_t i = 0; i < kWord; ++i) {
    const char c = id[i];
    const bool ok = i < 14    ? (c >= '0' && c <= '9')
                    : i == 14 ? c == '-'
                              : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    if (!ok) return {bytes, "", ""};
  }
  const size_t tail = from + word.size() + kWord;
  const std::string after = bytes.substr(tail, bytes.size() - 2 - tail);
  std::string sender;
  if (!after.empty()) {
    if (!after.starts_with(" FROM ") || after.size() == 6 ||
        after.find_first_not_of("0123456789", 6) != std::string::npos) {
      return {bytes, "", ""};
    }
    sender = after.substr(6);
  }
  return {bytes.substr(0, from), id, sender};
}

}  // namespace testsupport
