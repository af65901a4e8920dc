// The staged header: the whole state of a one-part-per-day transfer, kept in the sender's own
// NsvDir from one run to the next.
//
// The header is rewritten after every part sent, so it is never written in place: the new lines
// go to a temporary file beside it (same directory and base name, extension ".$$$"), which is
// then renamed over the header in one step. A crash or a full disk at any moment leaves either
// the old header or the new one whole, never a short or empty one.
#include "files/staged_header.h"

#include <source_location>

#include "core/io_check.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/whole_file.h"
#include "platform/dos.h"

namespace {

constexpr int kStagedHeaderLines = 7;

// Writes the seven lines to the header's temporary file; a failure stops the program by the
// I/O-error rule, the temporary removed.
void WriteTemporary(const Joined& path, const Joined& nameLine, int32_t size, int16_t nextPart,
                    const Text<6>& node, uint16_t month, uint16_t day,
                    std::source_location where = std::source_location::current()) {
  const Joined lines[kStagedHeaderLines] = {kStagedMark,           nameLine, DecimalText(size),
                                            DecimalText(nextPart), node,     DecimalText(month),
                                            DecimalText(day)};
  const int failure = WriteTemporaryFile(path, lines, kStagedHeaderLines);
  if (failure != kDosOk) RuntimeError(failure, where);
}

}  // namespace

void WriteStagedHeader(const Joined& path, const Joined& nameLine, int32_t size, int16_t nextPart,
                       const Text<6>& node, uint16_t month, uint16_t day) {
  WriteTemporary(path, nameLine, size, nextPart, node, month, day);
  const int failure = PutTemporaryInPlace(path);
  if (failure != kDosOk) RuntimeError(failure, std::source_location::current());
}

void WriteStagedHeaderTemporary(const Joined& path, const Joined& nameLine, int32_t size,
                                int16_t nextPart, const Text<6>& node, uint16_t month,
                                uint16_t day) {
  WriteTemporary(path, nameLine, size, nextPart, node, month, day);
}
