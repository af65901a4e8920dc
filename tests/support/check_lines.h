// The rejoin header of a transfer with its check lines, as a sender that writes them makes it:
// the name line, the size, the CRC-32 of the whole file and of each part of 30720 bytes. Header
// only, for the tests that link the core (core/crc32.h).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "support/test_support.h"

namespace testsupport {

inline std::string Crc32Hex(const std::string& bytes) {
  const uint32_t crc =
      Crc32Final(Crc32Update(kCrc32Start, bytes.data(), static_cast<int>(bytes.size())));
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", crc);
  return hex;
}

// The lines of the header of `bytes` sent under the name line.
inline std::vector<std::string> CheckedHeaderLines(const std::string& nameLine,
                                                   const std::string& bytes) {
  constexpr size_t kPartBytes = 30720;
  std::vector<std::string> lines = {nameLine, std::to_string(bytes.size()),
                                    "CRC32 " + Crc32Hex(bytes)};
  for (size_t at = 0, n = 0; at < bytes.size(); at += kPartBytes, ++n) {
    char part[16];
    std::snprintf(part, sizeof part, ".%03zu", n);
    lines.push_back("CRC32 " + std::string(part) + " " + Crc32Hex(bytes.substr(at, kPartBytes)));
  }
  return lines;
}

inline std::string CheckedHeader(const std::string& nameLine, const std::string& bytes) {
  return CrLf(CheckedHeaderLines(nameLine, bytes));
}

}  // namespace testsupport
