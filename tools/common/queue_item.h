// The queue of the simulated network: the one format recvzip.exe writes (recvzip/queue_writer.cpp)
// and relaynet reads and delivers (relaynet/queue.cpp).
//
//   - One item is one file NNNNNNNN.ITM in the network directory, NNNNNNNN its sequence number
//     in eight decimal digits. It begins with an envelope of text lines ending in CR LF, then an
//     empty line, then the data, byte for byte:
//         RELAYNET ITEM
//         TO 7              the destination node
//         FROM 1            the sending node
//         KIND FILE         FILE (to the node's NSV directory) or MAIL (to its MAIL directory)
//         NAME REPORT.000   the name the data arrives under: a plain 8.3 DOS name, capitals
//         SEQUENCE 12       the sequence number, the same as in the file's name
//         SIZE 30720        the number of data bytes after the empty line
//   - recvzip.exe takes a sequence number by creating NNNNNNNN.TMP only when no file holds that
//     name and no NNNNNNNN.ITM is queued; it writes the whole item there and renames it to
//     NNNNNNNN.ITM without replacing anything. So an .ITM file is always whole, two senders at
//     once never share a number, and a .TMP file is an item still being written (or left by a
//     sender that died), never delivered. Many senders may queue at once.
//   - The next sequence number is kept in NEXT.SEQ (one decimal line, written whole as
//     NNNNNNNN.$$$ by the sender holding that number, and renamed); when it is missing, damaged
//     or names a number already in use, it is one more than the highest among the .ITM and .TMP
//     files there. Items are delivered in ascending sequence order: items queued one after
//     another keep their order while no other sender queues at the same time (parlowen's
//     receiving end takes them in any order).
//   - relaynet carries an item by writing its data to a hidden temporary file in the target
//     directory and giving that the item's name only while no entry holds it in any letter case
//     (a rename that never replaces), then removing the item; a file whose name is taken stays
//     queued. Mail arrives under a name of its own: NNNNNNNN, one more than the highest numbered
//     mail there, and the message's extension. One relaynet deliver runs at a time (the lock
//     DELIVER.LCK in the network directory).
#pragma once

enum class ItemKind { kFile, kMail };

// The network's registry in the network directory: one line a node, its number, a blank and its
// host directory (relaynet node writes it). recvzip.exe queues only for a node listed there.
inline constexpr char kRegistryName[] = "NODES.LST";

// The first line of every envelope.
inline constexpr char kItemMark[] = "RELAYNET ITEM";
// The extensions of a whole item and of one still being written, without the dot.
inline constexpr char kItemExtension[] = "ITM";
inline constexpr char kPartialItemExtension[] = "TMP";

// The KIND word of an envelope.
inline constexpr const char* KindField(ItemKind kind) {
  return kind == ItemKind::kMail ? "MAIL" : "FILE";
}
