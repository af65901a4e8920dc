// The single-part writer that parlowen-resend uses: part n cut as Split cuts it, and nothing
// that lies under the part's name or the temporary name written over or removed.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "files/part_writer.h"
#include "support/dos_test_dir.h"
#include "support/test_support.h"

namespace {

using testsupport::ListDir;
using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::WriteFile;

class PartWriter : public dostest::DosTest {};

// With 70000 bytes cut at 30720, parts 0 and 1 are full and part 2 holds the last 8560 bytes, from
// offset 61440 on.
TEST_F(PartWriter, EachPartIsTheFilesBytesAndNothingElseIsLeft) {
  const std::string file = RandomBytes(70000, 4);
  WriteFile(Path("MAP.GIF"), file);
  const Joined full(Dos("MAP.GIF").c_str());
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    const std::string part = "MAP.00" + std::to_string(n);
    ASSERT_EQ(WriteNewPart(full, 30720, n), kDosOk);
    // substr stops at the end of the string, so the short last part needs no case of its own.
    EXPECT_EQ(ReadFile(Path(part)), file.substr(static_cast<size_t>(n) * 30720, 30720));
    EXPECT_EQ(ListDir(dir_.Path()), (std::vector<std::string>{part, "MAP.GIF"}));
    // Each round must start with MAP.GIF alone, or the next listing would show this part too.
    ASSERT_EQ(DosDelete(Dos(part).c_str()), kDosOk);
  }
}

TEST_F(PartWriter, WritesOnlyWhereTheNamesAreFree) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> there;  // files beside MAP.GIF
    int part;
    int result;
  };
  // An existing MAP.001 is met only at the rename, after the temporary file was written, so that
  // file has to be deleted again; an existing MAP.$$$ already stops the creation and must stay.
  // Part 3 would start at 92160, past the 70000 bytes, so skipping to it fails.
  const std::vector<Case> cases = {
      {"the part file is there", {{"MAP.001", "mine"}}, 1, kDosFileExists},
      {"the temporary name is taken", {{"MAP.$$$", "mine"}}, 1, kDosFileExists},
      {"a part beyond the file's end", {}, 3, kDosDiskWriteError},
  };
  WriteFile(Path("MAP.GIF"), RandomBytes(70000, 5));
  const Joined full(Dos("MAP.GIF").c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> expected = {"MAP.GIF"};
    for (const auto& [name, bytes] : c.there) {
      WriteFile(Path(name), bytes);
      expected.push_back(name);
    }
    // '$' sorts before 'G', so a name appended after MAP.GIF can belong before it.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(WriteNewPart(full, 30720, c.part), c.result);
    EXPECT_EQ(ListDir(dir_.Path()), expected);
    for (const auto& [name, bytes] : c.there) {
      EXPECT_EQ(ReadFile(Path(name)), bytes);
      ASSERT_EQ(DosDelete(Dos(name).c_str()), kDosOk);
    }
  }
  EXPECT_EQ(WriteNewPart(Joined(Dos("GONE.GIF").c_str()), 30720, 0), kDosFileNotFound);
}

}  // namespace
