// Writing the transfer files line by line on OutFile: every line, the last included, ends in
// CR LF; numbers are plain decimal. Each channel operation is followed by CheckIo, which names
// the caller's place when it stops the program.
#pragma once

#include <cstdint>
#include <source_location>

#include "core/text.h"

// Binds OutFile to the path and creates the file, replacing any file of that name.
void CreateOutFile(const Joined& path,
                   std::source_location where = std::source_location::current());
void PutTextLine(const Joined& text, std::source_location where = std::source_location::current());
void PutNumberLine(int32_t value, std::source_location where = std::source_location::current());
void CloseOutFile(std::source_location where = std::source_location::current());
