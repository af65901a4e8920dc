// Every transport recvzip.exe can choose has its set-up check in parlowen-check.
#include "check/transport_checks.h"

#include <gtest/gtest.h>

#include "recvzip/transport.h"

namespace {

TEST(TransportChecks, EveryTransportOfRecvzipHasItsSetUpCheck) {
  int count = 0;
  const Transport* transports = Transports(count);
  for (int i = 0; i < count; ++i)
    EXPECT_TRUE(TransportHasCheck(transports[i].Name)) << transports[i].Name;
  EXPECT_FALSE(TransportHasCheck("no such transport"));
}

}  // namespace
