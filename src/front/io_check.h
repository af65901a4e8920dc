// The I/O-error rule. Every console write and every open, create, read, write and close of a
// channel leaves its result pending in IoResult; CheckIo right after it stops the program on a
// failure with "Runtime error NNN at XXXX:XXXX." on standard output and the error number as exit
// status. The place names the source file (by its number in the table of io_check.cpp) and the
// line of the CheckIo that stopped.
#pragma once

#include <cstdint>
#include <source_location>

// The pending input/output result: 0 when the latest operation went well.
extern int IoResult;

void CheckIo(std::source_location where = std::source_location::current());

// Writes the run-time error line for the error number and ends the program with it.
[[noreturn]] void RuntimeError(int number, std::source_location where);
