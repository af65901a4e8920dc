// What the tests of the outbound's files share: a node address from its text.
#pragma once

#include <gtest/gtest.h>

#include "recvzip/binkp/binkp_config.h"

// The address the text names; a text that is not an address fails the test.
inline FtnAddress Address(const char* text) {
  FtnAddress address;
  EXPECT_TRUE(ParseFtnAddress(Joined(text), address)) << text;
  return address;
}
