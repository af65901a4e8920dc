// The number-to-text and text-to-number rules.
#include "core/numbers.h"

#include <cstdint>

namespace {

// Bounds both signs alike, so the decimal text "-2147483648" is rejected although int32_t could
// hold it; in return, negating an accepted magnitude can never overflow.
constexpr int64_t kLargestMagnitude = 2147483647;

int ClampCapacity(int capacity) {
  if (capacity < 0) return 0;
  return capacity > Joined::kCapacity ? Joined::kCapacity : capacity;
}

bool IsDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value of a hexadecimal digit, or -1.
int HexDigitValue(char c) {
  if (IsDecimalDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The outcome of a conversion: the value, or the 1-based position the rule rejects.
struct Conversion {
  int32_t Value;
  int16_t Code;
};

Conversion Rejected(int position) {
  return {0, static_cast<int16_t>(position)};
}

// Decimal digits from `at` to the end, building a magnitude of at most 2147483647.
Conversion DecimalDigits(const Joined& text, int at, bool negative) {
  int64_t magnitude = 0;
  for (int i = at; i < text.Length(); ++i) {
    if (!IsDecimalDigit(text[i])) return Rejected(i + 1);
    magnitude = magnitude * 10 + (text[i] - '0');
    // Tested after every digit, so the 64-bit magnitude never passes 21474836479 before it is
    // refused; "2147483648" fails at its last digit, position 10.
    if (magnitude > kLargestMagnitude) return Rejected(i + 1);
  }
  int32_t value = static_cast<int32_t>(magnitude);
  return {negative ? -value : value, 0};
}

// Hexadecimal digits from `at` to the end, building a 32-bit pattern; patterns from $80000000 up
// read as negative numbers.
Conversion HexDigits(const Joined& text, int at, bool negative) {
  uint32_t pattern = 0;
  for (int i = at; i < text.Length(); ++i) {
    int digit = HexDigitValue(text[i]);
    // A set bit in the top four would be lost by the next shift, so the digit that would push it
    // out is the one rejected: "$100000000" stops at position 10, while extra leading zeros pass.
    if (digit < 0 || (pattern & 0xF0000000u) != 0) return Rejected(i + 1);
    pattern = pattern << 4 | static_cast<uint32_t>(digit);
  }
  // Negating as unsigned wraps instead of overflowing: "-$10" becomes 0xFFFFFFF0, which is -16.
  if (negative) pattern = 0u - pattern;
  return {static_cast<int32_t>(pattern), 0};
}

}  // namespace

Joined DecimalText(int64_t value) {
  // The negation is done in unsigned arithmetic because the smallest int64_t has no positive
  // counterpart.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char digits[24];
  int count = 0;
  // Digits come out lowest first and are appended in reverse below; testing at the end lets 0
  // still give one digit.
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  Joined text;
  if (value < 0) text.Append('-');
  while (count > 0) text.Append(digits[--count]);
  return text;
}

Joined NumberToText(int32_t value, int capacity) {
  Joined text = DecimalText(value);
  int kept = ClampCapacity(capacity);
  // The sign counts toward the capacity: -123 cut to 3 gives "-12".
  if (kept < text.Length()) text.Assign(text.Data(), kept);
  return text;
}

int32_t TextToNumber(const Joined& text, int16_t& code) {
  int length = text.Length();
  int at = 0;
  while (at < length && text[at] == ' ') ++at;
  bool negative = false;
  if (at < length && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  bool hex = at < length && text[at] == '$';
  if (hex) ++at;
  // Text that ends here must be caught first, since both digit loops would accept an empty run as
  // 0; "+$" gives code 3.
  Conversion result = at >= length ? Rejected(length + 1)
                      : hex        ? HexDigits(text, at, negative)
                                   : DecimalDigits(text, at, negative);
  code = result.Code;
  return result.Value;
}

Joined HexText(uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  Joined text;
  // With 4 digits the shifts run 12, 8, 4, 0, so 0x12345 gives "2345".
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    text.Append(kDigits[(value >> shift) & 0xFu]);
  }
  return text;
}

bool ReadHexText(const Joined& text, int digits, uint32_t& value) {
  if (text.Length() != digits) return false;
  uint32_t result = 0;
  for (int i = 0; i < digits; ++i) {
    const char c = text[i];
    if (c >= 'a' && c <= 'f') return false;  // capitals only
    const int digit = HexDigitValue(c);
    if (digit < 0) return false;
    result = result << 4 | static_cast<uint32_t>(digit);
  }
  // Stored only once every digit has passed, so a refused text leaves the caller's value
  // untouched.
  value = result;
  return true;
}
