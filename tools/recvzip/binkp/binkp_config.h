// The binkp transport of recvzip.exe: the file BINKP.CFG in the network directory, whose
// presence makes recvzip.exe queue into a binkd outbound instead of the simulated network.
//
// Lines, words separated by blanks or tabs:
//   address ZONE:NET/NODE[.POINT]       this node's address
//   outbound HOST-PATH                   binkd's outbound directory for this node's zone
//   node NUMBER ZONE:NET/NODE[.POINT]    a destination: the node number parlowen is given (1 to
//                                        65535) and its address; one line a node
// Blank lines and lines whose first character after any blanks is '#' are ignored. Any other
// line, a second address or outbound line, a node number given twice, or an address in a zone
// above 4095 (the outbound names another zone by three hexadecimal digits, OUTB.FFF) stops the
// run with a line naming the file and the line.
#pragma once

#include <cstdint>

#include "core/text.h"

struct FtnAddress {
  uint16_t Zone = 0;
  uint16_t Net = 0;
  uint16_t Node = 0;
  uint16_t Point = 0;
};

struct NodeRoute {
  int32_t Number = 0;
  FtnAddress Address;
};

inline constexpr int kMaxRoutes = 512;

struct BinkpConfig {
  FtnAddress Self;
  Joined Outbound;  // DOS path of binkd's outbound for this zone, without a closing backslash
  int RouteCount = 0;
  NodeRoute Routes[kMaxRoutes];
};

// The DOS path of BINKP.CFG in the network directory (which ends in a backslash).
Joined BinkpConfigPath(const Joined& networkDir);
// True when the network directory holds BINKP.CFG (also one that cannot be read).
bool BinkpConfigPresent(const Joined& networkDir);
// Reads BINKP.CFG; false with the reason in error.
bool ReadBinkpConfig(const Joined& networkDir, BinkpConfig& config, Joined& error);
// ZONE:NET/NODE or ZONE:NET/NODE.POINT, each a decimal number; the zone is 1 to 65535.
bool ParseFtnAddress(const Joined& text, FtnAddress& address);
// ZONE:NET/NODE, and .POINT when the point is not 0.
Joined FtnAddressText(const FtnAddress& address);
// The address of a node number; false when BINKP.CFG has no node line for it.
bool RouteFor(const BinkpConfig& config, int32_t number, FtnAddress& address);
