/*
 * Pins down which name lines and nodes are accepted, and the exact phrase given for each refused
 * name. The tables sit close to the limits, so a rule made looser or stricter by one character
 * shows up here. Changing the wording of a reason, or the order of the checks, also means changing
 * the table.
 */
#include "files/name_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Turns nullptr into an empty string, so that accepted and refused names are both compared by
// content and not by pointer.
std::string Fault(const char* nameLine) {
  const char* fault = NameLineFault(Text<79>(nameLine));
  return fault == nullptr ? "" : fault;
}

// Near misses that must pass: HDR without a dot is a base name, X.1 has an extension that does not
// begin with 0, and NULL and CON1 only resemble device names.
TEST(NameLineFault, TakesBarePlainDosNames) {
  for (const char* name : {"BIG.ZIP", "README", "big.zip", "A", "12345678.ABC", "_-$!#@~'.(){",
                           "A.}", "X.1", "HDR", "NULL.TXT", "CON1"}) {
    EXPECT_EQ(Fault(name), "") << name;
  }
}

TEST(NameLineFault, RefusesEveryOtherName) {
  struct Case {
    const char* name;
    const char* fault;
  };
  // Where two reasons could apply, the earlier check decides: "..\EVIL" is refused for its
  // directory, not for its empty base. "A.ZIP " fails because the trailing blank makes the
  // extension four characters long.
  const Case cases[] = {
      {"", "the file name is empty"},
      {"C:\\X.ZIP", "the file name carries a drive or directory"},
      {"..\\EVIL", "the file name carries a drive or directory"},
      {"DIR/X.ZIP", "the file name carries a drive or directory"},
      {"C:X", "the file name carries a drive or directory"},
      {".ZIP", "the file name has an empty base name"},
      {"..", "the file name has an empty base name"},
      {"A B.ZIP", "the file name is not a plain DOS name"},
      {"BAD|NAME", "the file name is not a plain DOS name"},
      {";RM", "the file name is not a plain DOS name"},
      {"A>B", "the file name is not a plain DOS name"},
      {"A+B", "the file name is not a plain DOS name"},
      {"A%B", "the file name is not a plain DOS name"},
      {"A\tB", "the file name is not a plain DOS name"},
      {"\xE9T\xE9", "the file name is not a plain DOS name"},
      {"LONGNAME9.ZIP", "the file name is not a plain DOS name"},
      {"A.ZIPX", "the file name is not a plain DOS name"},
      {"A.", "the file name is not a plain DOS name"},
      {"A.B.C", "the file name is not a plain DOS name"},
      {"A.ZIP ", "the file name is not a plain DOS name"},
      {"X.HDR", "the file name has the extension .HDR"},
      {"x.hdr", "the file name has the extension .HDR"},
      {"BIG.000", "the file name has the extension of a part file"},
      {"BIG.0", "the file name has the extension of a part file"},
      {"BIG.0ZZ", "the file name has the extension of a part file"},
      {"NUL", "the file name names a DOS device"},
      {"nul.zip", "the file name names a DOS device"},
      {"COM1.TXT", "the file name names a DOS device"},
      {"CLOCK$", "the file name names a DOS device"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fault(c.name), c.fault) << c.name;
}

TEST(PlainNode, TakesOneToSixLettersAndDigits) {
  for (const char* node : {"7", "123456", "Ab12"}) EXPECT_TRUE(PlainNode(Text<6>(node))) << node;
  // Punctuation that a file name may hold, such as the minus sign, is refused in a node.
  for (const char* node : {"", "7 X", "-1", "1.2", "..\\", "7;"}) {
    EXPECT_FALSE(PlainNode(Text<6>(node))) << node;
  }
}

}  // namespace
