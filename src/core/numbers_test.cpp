// The number rules: number to text, text to number with its codes, the low 16 bits kept by the
// 16-bit fields, the part count and the part-file names.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/numbers.h"
#include "core/part_files.h"
#include "core/run_state.h"

namespace {

std::string Str(const Joined& text) {
  return std::string(text.Data(), static_cast<size_t>(text.Length()));
}

TEST(NumberToText, CutsTheDecimalFormToTheCapacity) {
  struct Case {
    int32_t value;
    int capacity;
    const char* expected;
  } cases[] = {
      {0, 3, "0"},
      {7, 3, "7"},
      {99, 3, "99"},
      {100, 3, "100"},
      {1234, 3, "123"},
      {-1, 3, "-1"},
      {-5, 3, "-5"},
      {-123, 3, "-12"},
      {2147483647, 255, "2147483647"},
      {INT32_MIN, 255, "-2147483648"},
      {42, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Str(NumberToText(c.value, c.capacity)), c.expected)
        << c.value << " with capacity " << c.capacity;
  }
}

TEST(TextToNumber, GivesTheValueOrThePositionOfTheRejectedCharacter) {
  struct Case {
    const char* text;
    int32_t value;
    int16_t code;
  } cases[] = {
      {"  42", 42, 0},
      {"42 ", 0, 3},  // a trailing blank is rejected
      {"", 0, 1},
      {"   ", 0, 4},  // blanks only: the length plus 1
      {"-", 0, 2},
      {"$", 0, 2},
      {"+$", 0, 3},
      {"$1F", 31, 0},
      {"$ff", 255, 0},
      {"-$10", -16, 0},
      {"+7", 7, 0},
      {"-7", -7, 0},
      {"2147483647", 2147483647, 0},
      {"-2147483647", -2147483647, 0},
      {"2147483648", 0, 10},   // the digit at which the range was exceeded
      {"-2147483648", 0, 11},  // the range is symmetric
      {"12x4", 0, 3},
      {"\t5", 0, 1},  // a tab is not a blank here
      {"1 2", 0, 2},
      {"--1", 0, 2},
      {"$FFFFFFFF", -1, 0},
      {"$80000000", INT32_MIN, 0},
      {"$000000001", 1, 0},  // leading zeros push no set bit out
      {"$100000000", 0, 10},
      {"$1G", 0, 3},
      {"0x10", 0, 2},
  };
  for (const Case& c : cases) {
    int16_t code = -99;
    int32_t value = TextToNumber(c.text, code);
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(code, c.code) << '"' << c.text << '"';
  }
}

TEST(Low16, KeepsTheLowSixteenBitsWithoutARangeCheck) {
  struct Case {
    int32_t value;
    int16_t expected;
  } cases[] = {
      {65537, 1}, {40000, -25536}, {65536, 0}, {-1, -1}, {32767, 32767}, {-65535, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Low16(c.value), c.expected) << c.value;
}

TEST(PartCountFor, CountsThirtyKilobyteParts) {
  struct Case {
    int32_t size;
    int16_t expected;
  } cases[] = {
      {0, 0},
      {1, 1},
      {30720, 1},
      {30721, 2},
      {61440, 2},
      {3072000, 100},
      {3072001, 101},
      {-1, 0},             // a damaged header: no extra part for a negative remainder
      {-30721, -1},        // truncated toward zero
      {2147483647, 4370},  // 69905 keeps its low 16 bits (4369), then one more
  };
  for (const Case& c : cases) EXPECT_EQ(PartCountFor(c.size), c.expected) << c.size;
}

// The part beside the file, its extension replaced; a bare name gives a bare part name.
TEST(PartFileName, NamesThePartsBesideTheSplitFile) {
  const PathParts inDir{"C:\\IN\\", "DATA", ".ZIP"};
  const PathParts bare{"", "DATA", ""};
  struct Case {
    const PathParts& file;
    int part;
    const char* name;
  } cases[] = {
      {inDir, 0, "C:\\IN\\DATA.000"},  {inDir, 9, "C:\\IN\\DATA.009"},
      {inDir, 10, "C:\\IN\\DATA.010"}, {inDir, 99, "C:\\IN\\DATA.099"},
      {bare, 5, "DATA.005"},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(PartFileName(c.file, c.part)), c.name);
}

// Capital hexadecimal written with a fixed number of digits and read back; what is not exactly
// that many capital digits is refused and leaves the value alone.
TEST(HexText, WritesFixedDigitsAndReadsOnlyThatForm) {
  struct Written {
    uint32_t value;
    int digits;
    const char* text;
  } written[] = {
      {0x1A2B3C4Du, 8, "1A2B3C4D"}, {0u, 8, "00000000"},  {0xFFFFFFFFu, 8, "FFFFFFFF"},
      {0x00ABCDEFu, 8, "00ABCDEF"}, {0x1234u, 4, "1234"}, {0x12345u, 4, "2345"},
  };
  for (const Written& c : written) {
    EXPECT_EQ(Str(HexText(c.value, c.digits)), c.text);
    uint32_t back = 0;
    EXPECT_TRUE(ReadHexText(Joined(c.text), c.digits, back)) << c.text;
    EXPECT_EQ(back, c.value & (c.digits == 8 ? 0xFFFFFFFFu : 0xFFFFu)) << c.text;
  }
  const char* refused[] = {"",         "1A2B3C4",  "1A2B3C4D0", "1a2b3c4d",
                           "1A2B3C4G", "1A2B C4D", "-1A2B3C4",  "0x1A2B3C"};
  for (const char* text : refused) {
    uint32_t value = 7;
    EXPECT_FALSE(ReadHexText(Joined(text), 8, value)) << '"' << text << '"';
    EXPECT_EQ(value, 7u) << '"' << text << '"';
  }
}

}  // namespace
