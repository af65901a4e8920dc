// The I/O-error rule. Every console write and every open, create, read, write and close of a
// channel leaves its result pending in IoResult; CheckIo right after it stops the program on a
// failure with "Runtime error NNN at FFFF:LLLL." on standard output and the error number as exit
// status. FFFF names the source file (its part of the program in the high byte, its row among the
// part's source files in the low byte; io_check.cpp tells how the build numbers them) and LLLL is
// the line of the CheckIo that stopped, in hexadecimal.
#pragma once

#include <cstdint>
#include <source_location>

#include "core/text.h"

// The pending input/output result: 0 when the latest operation went well.
extern int IoResult;

void CheckIo(std::source_location where = std::source_location::current());

// The place of failure of a source file's line: "FFFF:LLLL", upper-case hexadecimal.
Text<9> RuntimePlace(const char* fileName, uint32_t line);

// The operation that failed ("create", "open", "read", "write", "close", "lock", "rename") and the
// DOS path it failed on, noted by the operation for the log's line of a run-time error (the
// screen keeps the one run-time error line). A later note replaces an earlier one.
void NoteFailedOperation(const char* operation, const Joined& path);

// Writes the run-time error line for the error number and ends the program with it, after the
// clean-up procedure, when one is set. The log gets the line too, with the failed operation and
// its path when one was noted.
[[noreturn]] void RuntimeError(int number, std::source_location where);

// The procedure that RuntimeError runs before the program ends: it removes the temporary files
// that a mode has made so far, so that a run stopped by a full disk leaves nothing in the way of
// the next. nullptr (the start) runs none. Set and cleared by the send modes.
void SetRuntimeErrorCleanUp(void (*cleanUp)());
