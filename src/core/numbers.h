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
