// The text-file channels InFile and OutFile: a bound name of at most 79 characters, a state
// (closed, open for reading, open for writing) and a buffer of 128 bytes. Lines are written with
// CR LF; reading ends at the physical end or at the first Ctrl-Z.
//
// Every operation that touches the file leaves its result pending in IoResult (io_check.h); the
// caller follows it with CheckIo.
#pragma once

#include <cstdint>

#include "core/text.h"

enum class ChannelMode : uint8_t { kClosed, kReading, kWriting };

struct TextFile {
  Text<79> Name;
  ChannelMode Mode = ChannelMode::kClosed;
  int Handle = -1;
  int16_t BufferPos = 0;  // next byte of Buffer to read or write
  int16_t BufferEnd = 0;  // bytes of Buffer filled by the latest read
  bool AtEnd = false;     // the physical end or a Ctrl-Z has been met
  char Buffer[128] = {};
};

// Binds the channel to a name (its first 79 characters); touches nothing, can not fail.
void BindFile(TextFile& file, const Joined& name);
// Opens the bound file for reading (it must exist).
void OpenForReading(TextFile& file);
// Creates the bound file for writing, replacing any file of that name.
void CreateForWriting(TextFile& file);
void WriteText(TextFile& file, const Joined& text);
void WriteChar(TextFile& file, char c);
// Plain decimal, a minus sign for a negative value, no blanks.
void WriteNumber(TextFile& file, int32_t value);
void WriteLineEnd(TextFile& file);
// Writes out what the buffer holds and releases the file.
void CloseFile(TextFile& file);

// The next character without taking it; -1 at the end of the file. Reading sets IoResult.
int PeekChar(TextFile& file);
// Takes the next character; -1 at the end of the file.
int TakeChar(TextFile& file);
