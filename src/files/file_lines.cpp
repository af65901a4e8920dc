/*
 * Writes lines through the single shared RunState.OutFile, so one file must be closed before the
 * next is created.
 */
#include "files/file_lines.h"

#include "core/io_check.h"
#include "core/run_state.h"
#include "core/text_file.h"

void CreateOutFile(const Joined& path, std::source_location where) {
  BindFile(RunState.OutFile, path);
  CreateForWriting(RunState.OutFile);
  CheckIo(where);
}

void PutTextLine(const Joined& text, std::source_location where) {
  WriteText(RunState.OutFile, text);
  CheckIo(where);
  WriteLineEnd(RunState.OutFile);
  CheckIo(where);
}

void PutNumberLine(int32_t value, std::source_location where) {
  WriteNumber(RunState.OutFile, value);
  CheckIo(where);
  WriteLineEnd(RunState.OutFile);
  CheckIo(where);
}

void CloseOutFile(std::source_location where) {
  // Output shorter than the buffer reaches the disk only here, so a full disk may first show at
  // this check.
  CloseFile(RunState.OutFile);
  CheckIo(where);
}
