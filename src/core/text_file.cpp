// The text-file channels over the DOS file services.
//
// While a result is pending in IoResult every channel operation does nothing, so a failure is
// never overwritten by a later success before the caller's CheckIo sees it (this is also why the
// SkipLine after a failed ReadNumberLine leaves the channel where it is).
#include "core/text_file.h"

#include "core/io_check.h"
#include "core/numbers.h"
#include "platform/dos.h"

namespace {

constexpr int kBufferSize = static_cast<int>(sizeof(TextFile::Buffer));
constexpr int kCtrlZ = 26;
constexpr int kFileNotOpen = 103;
constexpr int kNotOpenForInput = 104;
constexpr int kNotOpenForOutput = 105;

bool ResultPending() {
  return IoResult != 0;
}

void ResetBuffer(TextFile& file) {
  file.BufferPos = 0;
  file.BufferEnd = 0;
  file.AtEnd = false;
}

// Hands the buffered bytes to the file; a short write or a full disk comes back as 101.
int FlushBuffer(TextFile& file) {
  int count = file.BufferPos;
  file.BufferPos = 0;
  if (count == 0) return kDosOk;
  return DosWrite(file.Handle, file.Buffer, count);
}

// A channel must be closed before it is opened again; one that is still open is closed first,
// so its buffered bytes are written and an error on the way is not lost.
bool CloseIfOpen(TextFile& file) {
  if (file.Mode != ChannelMode::kClosed) CloseFile(file);
  return !ResultPending();
}

// Makes sure the buffer holds an unread byte; false at the end of the file or on a failure.
bool FillBuffer(TextFile& file) {
  if (file.AtEnd) return false;
  if (file.BufferPos < file.BufferEnd) return true;
  int got = 0;
  IoResult = DosRead(file.Handle, file.Buffer, kBufferSize, got);
  if (IoResult != 0) NoteFailedOperation("read", file.Name);
  file.BufferPos = 0;
  file.BufferEnd = static_cast<int16_t>(IoResult == 0 ? got : 0);
  if (IoResult != 0 || got == 0) {
    file.AtEnd = true;
    return false;
  }
  return true;
}

// The next byte of a channel open for reading (0 to 255), or -1 at the end or on a failure.
int NextByte(TextFile& file) {
  if (ResultPending()) return -1;
  if (file.Mode != ChannelMode::kReading) {
    IoResult = kNotOpenForInput;
    return -1;
  }
  if (!FillBuffer(file)) return -1;
  int c = static_cast<unsigned char>(file.Buffer[file.BufferPos]);
  if (c == kCtrlZ) {
    // Nothing after the first Ctrl-Z is ever read.
    file.AtEnd = true;
    return -1;
  }
  return c;
}

// Opens the bound file for reading (it must exist) or creates it for writing, replacing any file
// of that name.
void OpenChannel(TextFile& file, ChannelMode mode) {
  if (ResultPending() || !CloseIfOpen(file)) return;
  int handle = kNoHandle;
  IoResult = mode == ChannelMode::kReading ? DosOpenRead(file.Name.CStr(), handle)
                                           : DosCreate(file.Name.CStr(), handle);
  if (IoResult != 0) {
    NoteFailedOperation(mode == ChannelMode::kReading ? "open" : "create", file.Name);
    return;
  }
  file.Handle = handle;
  file.Mode = mode;
  ResetBuffer(file);
}

}  // namespace

void BindFile(TextFile& file, const Joined& name) {
  file.Name = name;
}

void OpenForReading(TextFile& file) {
  OpenChannel(file, ChannelMode::kReading);
}

void CreateForWriting(TextFile& file) {
  OpenChannel(file, ChannelMode::kWriting);
}

void WriteChar(TextFile& file, char c) {
  if (ResultPending()) return;
  if (file.Mode != ChannelMode::kWriting) {
    IoResult = kNotOpenForOutput;
    return;
  }
  file.Buffer[file.BufferPos++] = c;
  if (file.BufferPos == kBufferSize) IoResult = FlushBuffer(file);
  if (IoResult != 0) NoteFailedOperation("write", file.Name);
}

void WriteText(TextFile& file, const Joined& text) {
  if (ResultPending()) return;
  if (file.Mode != ChannelMode::kWriting) {
    IoResult = kNotOpenForOutput;
    return;
  }
  for (int i = 0; i < text.Length() && !ResultPending(); ++i) WriteChar(file, text[i]);
}

void WriteNumber(TextFile& file, int32_t value) {
  WriteText(file, NumberToText(value, Joined::kCapacity));
}

void WriteLineEnd(TextFile& file) {
  WriteChar(file, '\r');
  WriteChar(file, '\n');
}

void CloseFile(TextFile& file) {
  if (ResultPending()) return;
  if (file.Mode == ChannelMode::kClosed) {
    IoResult = kFileNotOpen;
    return;
  }
  int written = file.Mode == ChannelMode::kWriting ? FlushBuffer(file) : kDosOk;
  int closed = DosClose(file.Handle);
  file.Handle = kNoHandle;
  file.Mode = ChannelMode::kClosed;
  ResetBuffer(file);
  IoResult = written != kDosOk ? written : closed;
  if (IoResult != 0) NoteFailedOperation(written != kDosOk ? "write" : "close", file.Name);
}

int PeekChar(TextFile& file) {
  return NextByte(file);
}

int TakeChar(TextFile& file) {
  int c = NextByte(file);
  if (c >= 0) ++file.BufferPos;
  return c;
}
