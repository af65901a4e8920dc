// The text-file channels: what reaches the file, the errors of a channel used out of order,
// the DOS errors of opening and creating, and write errors at the write or close that meets them.
#include "core/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/io_check.h"
#include "support/test_support.h"

namespace {

using testsupport::DosPath;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// IoResult is global, so every test starts from a clear one; a result left by an earlier test
// would make all channel operations do nothing.
class TextFileChannel : public ::testing::Test {
 protected:
  void SetUp() override { IoResult = 0; }
  void TearDown() override {
    // CloseFile returns at once while a result is pending, so without this reset the handle would
    // stay open. The second reset drops whatever the close itself leaves, such as 101 on a full
    // disk.
    IoResult = 0;
    if (file_.Mode != ChannelMode::kClosed) CloseFile(file_);
    IoResult = 0;
  }
  // The channel keeps at most 79 characters of the DOS path, so the temporary directory must have
  // a short name.
  void Bind(const std::string& hostPath) { BindFile(file_, DosPath(hostPath).c_str()); }
  TempDir dir_;
  TextFile file_;
};

TEST_F(TextFileChannel, WritesLinesWithCrLfAndNoEndMark) {
  std::string path = dir_ / "out.txt";
  // The old text is 41 bytes and the new one 36, so a create that did not empty the file would
  // leave a visible tail.
  WriteFile(path, "old contents that must go away entirely\r\n");
  Bind(path);
  CreateForWriting(file_);
  WriteText(file_, "30k Part Transfer");
  WriteLineEnd(file_);
  // The smallest int32_t is spelled as a difference because 2147483648 does not fit an int.
  WriteNumber(file_, -2147483647 - 1);
  WriteChar(file_, 'x');
  WriteLineEnd(file_);
  WriteNumber(file_, 0);
  WriteLineEnd(file_);
  // Nothing reaches the file before the buffer is full or the channel is closed.
  EXPECT_EQ(ReadFile(path), "");
  CloseFile(file_);
  EXPECT_EQ(IoResult, 0);
  EXPECT_EQ(ReadFile(path), "30k Part Transfer\r\n-2147483648x\r\n0\r\n");
}

TEST_F(TextFileChannel, KeepsEveryByteAcrossManyBuffers) {
  std::string path = dir_ / "big.txt";
  std::string expected;
  Bind(path);
  CreateForWriting(file_);
  // The lines come to 4355 bytes: 34 full buffers flushed by WriteChar and 3 bytes left for
  // CloseFile. Their lengths differ, so numbers and line ends fall across buffer boundaries.
  for (int i = 0; i < 500; ++i) {
    WriteNumber(file_, i * 7919);
    WriteLineEnd(file_);
    expected += std::to_string(i * 7919) + "\r\n";
  }
  CloseFile(file_);
  ASSERT_EQ(IoResult, 0);
  EXPECT_EQ(ReadFile(path), expected);

  // Read back byte by byte through the 128-byte buffer.
  OpenForReading(file_);
  std::string read;
  // TakeChar gives -1 both at the end and on a failure; only IoResult, checked next, tells them
  // apart.
  for (int c = TakeChar(file_); c >= 0; c = TakeChar(file_)) read += static_cast<char>(c);
  EXPECT_EQ(IoResult, 0);
  EXPECT_EQ(read, expected);
}

TEST_F(TextFileChannel, AChannelUsedOutOfOrderGives103To105) {
  std::string path = dir_ / "f.txt";
  WriteFile(path, "data\r\n");
  struct Case {
    const char* what;
    ChannelMode open;  // the state the channel is put in first
    void (*operation)(TextFile&);
    int expected;
  } cases[] = {
      {"close a closed channel", ChannelMode::kClosed, [](TextFile& f) { CloseFile(f); }, 103},
      {"read a closed channel", ChannelMode::kClosed, [](TextFile& f) { TakeChar(f); }, 104},
      {"read a channel open for writing", ChannelMode::kWriting, [](TextFile& f) { PeekChar(f); },
       104},
      {"write a closed channel", ChannelMode::kClosed, [](TextFile& f) { WriteChar(f, 'a'); }, 105},
      {"write a channel open for reading", ChannelMode::kReading,
       [](TextFile& f) { WriteText(f, "a"); }, 105},
      {"end a line on a channel open for reading", ChannelMode::kReading,
       [](TextFile& f) { WriteLineEnd(f); }, 105},
      {"write a number on a closed channel", ChannelMode::kClosed,
       [](TextFile& f) { WriteNumber(f, 5); }, 105},
  };
  for (const Case& c : cases) {
    // A result still pending from the previous case would turn the open and the operation into
    // no-ops.
    IoResult = 0;
    file_ = TextFile{};
    // Writing gets its own file, since creating f.txt again would empty the one the reading cases
    // open.
    Bind(c.open == ChannelMode::kWriting ? dir_ / "w.txt" : path);
    if (c.open == ChannelMode::kReading) OpenForReading(file_);
    if (c.open == ChannelMode::kWriting) CreateForWriting(file_);
    ASSERT_EQ(IoResult, 0) << c.what;
    c.operation(file_);
    EXPECT_EQ(IoResult, c.expected) << c.what;
    // Closes this case's channel before the next one overwrites file_ and loses its handle. The
    // fixture's own call after the last case then finds the channel closed.
    TearDown();
  }
}

TEST_F(TextFileChannel, OpeningAndCreatingGiveTheDosErrorNumbers) {
  MakeDirs(dir_ / "sub");
  std::string readOnly = dir_ / "ro.txt";
  WriteFile(readOnly, "kept\r\n");
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  struct Case {
    std::string path;
    bool create;
    // 2 is a missing file, 3 a missing directory and 5 a denied access, here to a directory and to
    // a read-only file.
    int expected;
  } cases[] = {
      {dir_ / "missing.txt", false, 2},
      {dir_ / "nodir/file.txt", false, 3},
      {dir_ / "nodir/file.txt", true, 3},
      {dir_ / "sub", true, 5},
      {readOnly, true, 5},
  };
  for (const Case& c : cases) {
    IoResult = 0;
    file_ = TextFile{};
    Bind(c.path);
    if (c.create) {
      CreateForWriting(file_);
    } else {
      OpenForReading(file_);
    }
    EXPECT_EQ(IoResult, c.expected) << c.path;
    EXPECT_EQ(file_.Mode, ChannelMode::kClosed) << c.path;
  }
  // The refused create must not have emptied the file.
  EXPECT_EQ(ReadFile(readOnly), "kept\r\n");
}

TEST_F(TextFileChannel, APendingResultMakesEveryOperationDoNothing) {
  std::string path = dir_ / "out.txt";
  Bind(path);
  CreateForWriting(file_);
  WriteText(file_, "before");
  // Set by hand to stand for an earlier failure; any value but 0 blocks the channel.
  IoResult = 106;
  WriteText(file_, " after");
  CloseFile(file_);
  EXPECT_EQ(IoResult, 106);
  EXPECT_EQ(file_.Mode, ChannelMode::kWriting);
  IoResult = 0;
  // The blocked close kept the handle and the 6 buffered bytes, so closing again with the result
  // cleared still writes them.
  CloseFile(file_);
  EXPECT_EQ(ReadFile(path), "before");
}

// /dev/full takes the open and fails every write with a full disk.
TEST_F(TextFileChannel, AFullDiskSurfacesAtTheCloseOfAShortFile) {
  BindFile(file_, "C:\\DEV\\FULL");
  CreateForWriting(file_);
  ASSERT_EQ(IoResult, 0);
  WriteText(file_, "a short line");
  WriteLineEnd(file_);
  // The 14 bytes fit in the buffer, so nothing has been written yet and no error can show.
  EXPECT_EQ(IoResult, 0);
  CloseFile(file_);
  EXPECT_EQ(IoResult, 101);
  // The channel is released even when its last write fails, so the caller has nothing left to
  // close.
  EXPECT_EQ(file_.Mode, ChannelMode::kClosed);
}

TEST_F(TextFileChannel, AFullDiskSurfacesAtTheWriteThatFillsTheBuffer) {
  BindFile(file_, "C:\\DEV\\FULL");
  CreateForWriting(file_);
  ASSERT_EQ(IoResult, 0);
  // One place short of the 128 bytes; the next character fills the buffer and starts the flush.
  for (int i = 0; i < 127; ++i) WriteChar(file_, 'a');
  EXPECT_EQ(IoResult, 0);
  WriteChar(file_, 'b');
  EXPECT_EQ(IoResult, 101);
}

}  // namespace
