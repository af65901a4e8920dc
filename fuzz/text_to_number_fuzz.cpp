// Drives the text-to-number rule: TextToNumber on the input (its first 255 bytes, as a text
// holds them), held against a plain reading of the rule for value and code. The first four
// bytes, taken as a 32-bit number, also go through NumberToText and back: the decimal form, the
// form cut to a capacity (the fifth byte), "$" with eight hexadecimal digits, and with a sign.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/numbers.h"
#include "fuzz_support.h"
#include "reference_rules.h"

namespace {

void CheckConversion(const std::string& text) {
  Joined held;
  held.Assign(text.data(), static_cast<int>(text.size()));
  CheckSound(held, "text");
  int16_t code = -1;
  const int32_t value = TextToNumber(held, code);
  const reference::Number expected = reference::TextToNumber(AsString(held));
  FUZZ_CHECK(value == expected.Value && code == expected.Code,
             "TextToNumber(%s) gave %" PRId32 " code %d, the rule gives %" PRId32 " code %d",
             Shown(held).c_str(), value, code, expected.Value, expected.Code);
}

void CheckRoundTrip(int32_t value, int capacity) {
  char decimal[16];
  std::snprintf(decimal, sizeof decimal, "%" PRId32, value);
  const Joined text = NumberToText(value, Joined::kCapacity);
  CheckSound(text, "NumberToText");
  FUZZ_CHECK(text == decimal, "NumberToText(%" PRId32 ") gave %s", value, Shown(text).c_str());

  const Joined cut = NumberToText(value, capacity);
  CheckSound(cut, "NumberToText cut");
  FUZZ_CHECK(AsString(cut) == std::string(decimal).substr(0, static_cast<size_t>(capacity)),
             "NumberToText(%" PRId32 ", %d) gave %s", value, capacity, Shown(cut).c_str());

  int16_t code = -1;
  const int32_t back = TextToNumber(text, code);
  if (value == INT32_MIN) {
    // Its magnitude is one above the range: the last digit is rejected.
    FUZZ_CHECK(back == 0 && code == 11, "TextToNumber(%s) gave %" PRId32 " code %d", decimal, back,
               code);
  } else {
    FUZZ_CHECK(back == value && code == 0, "TextToNumber(%s) gave %" PRId32 " code %d", decimal,
               back, code);
  }

  char hex[16];
  std::snprintf(hex, sizeof hex, "  $%08" PRIX32, static_cast<uint32_t>(value));
  code = -1;
  const int32_t fromHex = TextToNumber(hex, code);
  FUZZ_CHECK(fromHex == value && code == 0, "TextToNumber(%s) gave %" PRId32 " code %d", hex,
             fromHex, code);
  hex[1] = '-';
  code = -1;
  const int32_t negated = TextToNumber(hex, code);
  const int32_t expected = static_cast<int32_t>(0u - static_cast<uint32_t>(value));
  FUZZ_CHECK(negated == expected && code == 0, "TextToNumber(%s) gave %" PRId32 " code %d", hex,
             negated, code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t kept = size < 255 ? size : 255;
  CheckConversion(std::string(reinterpret_cast<const char*>(data), kept));
  if (size >= 4) {
    int32_t value;
    std::memcpy(&value, data, sizeof value);
    CheckRoundTrip(value, size >= 5 ? data[4] % 14 : 11);
  }
  return 0;
}
