// Bounded text: cut on assignment, joins of at most 255 characters, exact equality.
#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

template <int N>
std::string Str(const Text<N>& text) {
  // The length is passed along, so the comparison covers exactly the counted characters and does
  // not depend on a terminator.
  return std::string(text.Data(), static_cast<size_t>(text.Length()));
}

TEST(Text, KeepsTheFirstCharactersOfALongerValue) {
  Text<6> six = "ABCDEFGH";
  EXPECT_EQ(Str(six), "ABCDEF");
  Text<3> three = six;
  EXPECT_EQ(Str(three), "ABC");
  // Appending to a full text drops the character and leaves the rest as it was.
  three.Append('X');
  EXPECT_EQ(Str(three), "ABC");
}

TEST(Text, AJoinHoldsAtMost255Characters) {
  Joined left(std::string(200, 'a').c_str());
  Joined right(std::string(200, 'b').c_str());
  Joined joined = left + right;
  // Of the 400 characters the first 255 stay: all 200 of the left and 55 of the right.
  EXPECT_EQ(Str(joined), std::string(200, 'a') + std::string(55, 'b'));
}

TEST(Text, EqualOnlyWithTheSameLengthAndBytes) {
  EXPECT_TRUE(Text<8>("FILE") == Joined("FILE"));
  EXPECT_FALSE(Text<8>("FILE") == Joined("file"));
  EXPECT_FALSE(Text<8>("FILE") == Joined("FILE "));
}

}  // namespace
