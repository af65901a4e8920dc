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

}  // namespace testsupport
