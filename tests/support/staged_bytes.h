// The bytes of a staged transfer's two small files, as the program writes them, for tests that
// put them in place or compare with them.
#pragma once

#include <string>

#include "support/check_lines.h"
#include "support/test_support.h"

namespace testsupport {

// The seven lines of a staged header.
inline std::string StagedHeaderBytes(const std::string& nameLine, long size, int nextPart,
                                     const std::string& node, int month, int day) {
  return CrLf({"30k Part Transfer", nameLine, std::to_string(size), std::to_string(nextPart), node,
               std::to_string(month), std::to_string(day)});
}

// The five lines of a staged transfer's record alone: a record that an earlier version wrote,
// without checks, or one that a test puts in place.
inline std::string StagedRecordBytes(const std::string& nameLine, long size,
                                     const std::string& node, const std::string& nsvDir) {
  return CrLf({"30k Part Transfer Record", nameLine, std::to_string(size), node, nsvDir});
}

// The record that the set-up keeps beside the file of a staged transfer of these bytes: the five
// lines, then the check lines of the file and of each of its parts.
inline std::string StagedRecordWithChecks(const std::string& nameLine, const std::string& bytes,
                                          const std::string& node, const std::string& nsvDir) {
  return StagedRecordBytes(nameLine, static_cast<long>(bytes.size()), node, nsvDir) +
         CheckLines(bytes);
}

}  // namespace testsupport
