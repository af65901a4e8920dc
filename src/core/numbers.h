// The number-to-text and text-to-number rules.
#pragma once

#include <cstdint>

#include "core/text.h"

// Plain decimal of any 64-bit number, a minus sign for a negative value, never cut: numbers
// written to the console or a file, and file sizes beyond 32 bits.
Joined DecimalText(int64_t value);
// Number-to-text rule: plain decimal, cut to the first `capacity` characters (at most 255).
Joined NumberToText(int32_t value, int capacity);

// Text-to-number rule: gives the value, and in code 0 or the position of the first character
// rejected (the length plus 1 when the text ends before a digit).
int32_t TextToNumber(const Joined& text, int16_t& code);

// Capital hexadecimal: the low `digits` (1 to 8) hexadecimal digits of value, the most
// significant first, "1A2B3C4D" for 8.
Joined HexText(uint32_t value, int digits);
// True, and the value, when the text is exactly `digits` (1 to 8) capital hexadecimal digits.
bool ReadHexText(const Joined& text, int digits, uint32_t& value);
