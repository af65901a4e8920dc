// Netmail in the FidoNet packet format, type 2+: a 58-byte packet header, packed messages, and
// two zero bytes at the end. Numbers are 16-bit, low byte first.
//
// Header: origin node, destination node, year, month (0 to 11), day, hour, minute, second,
// baud 0, packet type 2, origin net, destination net, product code (low byte), revision, an
// 8-byte password (zeros), origin zone, destination zone, the auxiliary net 0, the capability
// word's copy with its bytes swapped (0x0100), product code (high byte), revision, the
// capability word 0x0001 (type 2+), origin zone, destination zone, origin point, destination
// point, 4 bytes of product data.
//
// Packed message: type 2, origin node, destination node, origin net, destination net,
// attributes, cost; then NUL-ended texts: the date "DD Mon YY  HH:MM:SS", the addressee (at most
// 35 characters), the sender (35), the subject (71), and the message text. The text's lines end
// in CR; it starts with the kludge lines (byte 1 first) INTL (the zones), and FMPT and TOPT for
// points.
#pragma once

#include <cstdint>

#include "recvzip/binkp/binkp_config.h"
#include "recvzip/binkp/flow_file.h"

inline constexpr int kPacketHeaderSize = 58;
inline constexpr int kNetmailTextMax = 16384;
// What AddToNetmailPacket gives for a waiting packet without a packet end (DOS: invalid data).
inline constexpr int kPacketDamaged = 13;

struct PacketTime {
  uint16_t Year = 1980;
  uint8_t Month = 1;  // 1 to 12
  uint8_t Day = 1;
  uint8_t Hour = 0;
  uint8_t Minute = 0;
  uint8_t Second = 0;
};

// The local date and time now.
PacketTime PacketTimeNow();

// The 58 bytes of a packet header from `from` to `to`.
void WritePacketHeader(const FtnAddress& from, const FtnAddress& to, const PacketTime& time,
                       uint8_t* out);

struct NetmailMessage {
  FtnAddress From;
  FtnAddress To;
  PacketTime Time;
  const char* FromName = "";
  const char* ToName = "";
  const char* Subject = "";
  const char* Text = "";  // lines ending in CR
  int TextLength = 0;
};

// The packed message in out; gives its length, or -1 when it does not fit in cap bytes.
int WritePackedMessage(const NetmailMessage& message, uint8_t* out, int cap);

// A text file's bytes as message text: CR LF and lone LF become CR, the last line is closed,
// a Ctrl-Z ends the text. Gives the length, or -1 for a NUL byte or a text longer than cap.
int NetmailTextOf(const char* bytes, int length, char* out, int cap);

// Adds the packed message to the place's netmail packet (NNNNFFFF.out): a new packet when there
// is none, else the waiting packet with the message before its end. The packet is written whole
// beside it and renamed over it. Only while holding the busy flag. Gives 0, kPacketDamaged, or
// the DOS error.
int AddToNetmailPacket(const OutboundPlace& place, const uint8_t* header, const uint8_t* message,
                       int messageLength);
