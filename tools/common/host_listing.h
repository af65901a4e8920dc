// A directory's files in one listing, for a tool that goes through every entry of a large
// directory (binkd's inbound) and acts on each: asking the DOS services for the next name
// after each one would read the whole directory once per entry.
#pragma once

#include <string>
#include <vector>

#include "core/text.h"

// The regular files of a DOS directory under the names they have on the host, also names that
// are not 8.3 names ("REPORT.000.1"), in ascending byte order; hidden entries (a leading dot)
// take no part. One reading of the directory. Gives 0, 3 when the directory is missing, or the
// DOS error of the reading.
// Symbolic links take no part; with links given, their names go there, in the same order.
int ListHostNames(const Joined& dosDir, std::vector<std::string>& names,
                  std::vector<std::string>* links = nullptr);
