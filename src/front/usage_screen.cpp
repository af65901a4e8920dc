// The banner line and the usage screen, and the help of "--help".
#include "front/usage_screen.h"

#include <cstring>

#include "core/console.h"
#include "core/numbers.h"
#include "core/transfer_names.h"
#include "platform/dos.h"

namespace {

// The rows go through SayLine exactly as they stand, with no pass through HelpLine, so a mark such
// as {part} would appear on the screen literally. An empty string gives a blank line. The
// range-for in ShowUsage takes the row count from the array, so this table needs no nullptr at its
// end.
constexpr const char* kUsageBody[] = {
    "",
    "*  This \"OVER THE LIMIT\" system operates from Point A to Point B.  This",
    "   program dosen't send to Multiple Nodes.",
    "",
    "*  NOTE:->  The 30k Part Send is a new feature over Version 1.0 it sends",
    "     30k of the File per Day to the Destination Node then Re-Joins the",
    "     File the next day.  I added this feature to create a lower amount",
    "     of data working its way through the network.  This means that there",
    "     won't be 300k passing through 4 or 5 systems.  Please,  if your",
    "     transfer is involving 2+ systems use this feature to save everybody",
    "     a lot of grief.",
    "",
    "",
    "Recieve       USAGE: Parlowen.Exe [-r]",
    "Send          USAGE: Parlowen.Exe [-s] [Destination Node] [Filename.???]",
    "30k Part Send USAGE: Parlowen.Exe [-p] [Destination Node] [Filename.???]",
};

// Each line ends in CR LF, as every line of the program does. {part}, {most}, {largest} and
// {lock} stand for the size of a part, the most parts of a file, the largest file and the lock
// file's name.
constexpr const char* kHelp[] = {
    "Usage: parlowen -r",
    "  or:  parlowen -s NODE FILE",
    "  or:  parlowen -p NODE FILE",
    "Carry one file of up to {largest} bytes to one node of a store-and-forward",
    "network: the file is cut into at most {most} parts of {part} bytes, each part goes",
    "to the node through the relay tool Recvzip, and parlowen -r at the node joins",
    "the parts again.",
    "",
    "  -r            receive: run after every network connection. Joins every file",
    "                whose parts have all arrived in the NSV directory, and takes the",
    "                day's step of a staged transfer set up in this directory.",
    "  -s NODE FILE  whole send: the rejoin header, every part of FILE and a notice",
    "                mail go to NODE in this run.",
    "  -p NODE FILE  staged send: cuts FILE into parts beside it and sends nothing",
    "                yet; every later -r here on a new calendar day sends one part,",
    "                and the last step the rejoin header.",
    "      --help     show this help and exit",
    "      --version  show the version, copyright and licence and exit",
    "NODE is 1 to 6 letters and digits; FILE the DOS path of a file of 1 to {largest}",
    "bytes ('/' is read as '\\'). Without words, with two or with more than three,",
    "parlowen shows its usage screen; one or three words whose first is not -r, -s",
    "or -p give \"Invalid Parameters!\". The console is standard error.",
    "",
    "Environment:",
    "  COMSPEC             the command interpreter that runs Recvzip, Split, copy and",
    "                      del: a host path or a DOS path (doscmd on Linux)",
    "  PATH                where the interpreter finds Recvzip and Split",
    "  RECVZIP             the relay configuration file, a DOS path (default",
    "                      Recvzip.CFG in the current directory)",
    "  WWIV_NET            the network number: the block of the configuration (0)",
    "  PARLOWEN_DRIVES     the drive map, such as C=/;D=/srv/bbs (default C=/)",
    "  PARLOWEN_LOCK_WAIT  seconds to wait while another run holds the node, 0 to",
    "                      3600 (60)",
    "  PARLOWEN_LOG        a file every run appends its log to: console lines,",
    "                      commands and what became of each file (no log)",
    "",
    "Files:",
    "  Recvzip.CFG         the relay configuration: five lines a network, ending in",
    "                      CR LF; line 4 of the block names the NSV directory",
    "  NSV\\NAME.HDR        a rejoin header that arrived, or this node's staged header",
    "  NAME.000 to .099    the parts: beside the file, and in the NSV directory",
    "  NAME.STG            the record of a staged transfer, beside the staged file",
    "  NSV\\{lock}  the lock that keeps one run at a time on a node",
    "  Send.HDR, Message.KVT  answers for Split and the notice mail of a send,",
    "                      made in the current directory and deleted again",
    "",
    "Exit status:",
    "  0    normal end: also after the usage screen, \"Invalid Parameters!\", and a",
    "       receive run that left a file waiting",
    "  1    a fatal stop, a refused file, a failed send, a node held by another run;",
    "       also the end of a successful -p",
    "  2    a -p whose split failed, or \"Runtime error 002\"",
    "  3, 4, 5, 8, 101  \"Runtime error NNN\": that DOS error in a file, console or",
    "       directory search",
    "  255  interrupted from the keyboard",
    "",
    "The guide: man parlowen, and the guide in /usr/share/doc/parlowen/ (the package)",
    "or in share/doc/parlowen/ under the prefix it was installed to.",
};

// A line of the help, the limits and names of a transfer in place of their marks.
Joined HelpLine(const char* line) {
  // The values come from the constants of the transfer itself, so the help follows a changed limit
  // without an edit to its text. The order of the rows does not matter: each mark ends in a
  // closing brace, so none is the beginning of another and at most one can match at a position.
  const struct {
    const char* Mark;
    Joined Value;
  } kMarks[] = {
      {"{part}", DecimalText(kPartSize)},
      {"{most}", DecimalText(kMostParts)},
      {"{largest}", DecimalText(kLargestFile)},
      {"{lock}", Joined(kLockFileName)},
  };
  // Values are put in without wrapping the line again: a longer number widens its row, and a
  // longer lock name pushes the description behind it to the right.
  Joined text;
  // Scans the template from left to right. Only the template is searched, never the text already
  // appended, so a value that held a brace would not be replaced in its turn. An empty line gives
  // an empty text.
  for (const char* at = line; *at != '\0';) {
    bool marked = false;
    for (const auto& mark : kMarks) {
      // The comparison stops at the line's closing NUL, so a mark longer than what is left of the
      // line fails without reading past it. In "NSV\{lock}  the lock" the first three rows fail at
      // the brace, the fourth matches, and the scan goes on 6 characters further, at the blanks.
      const size_t length = std::strlen(mark.Mark);
      if (std::strncmp(at, mark.Mark, length) != 0) continue;
      text.Append(mark.Value);
      at += length;
      marked = true;
      break;
    }
    // Copies one character only when no mark matched here; a brace that opens no known mark is
    // kept as it is. The test matters for a line ending in a mark, such as "FILE the DOS path of a
    // file of 1 to {largest}": there `at` already stands on the closing NUL, and copying it would
    // step past the end of the string.
    if (!marked) text.Append(*at++);
  }
  return text;
}

// The line end is added here because the rows of kHelp carry none.
void WriteStdoutLine(const Joined& line) {
  DosStdoutWrite(line.Data(), line.Length());
  // The count 2 takes in CR and LF and leaves out the literal's closing NUL.
  DosStdoutWrite("\r\n", 2);
}

}  // namespace

void ShowBanner() {
  SayLine(kBannerLine);
}

// The banner comes first because the body holds only what stands below it.
void ShowUsage() {
  ShowBanner();
  for (const char* line : kUsageBody) SayLine(line);
}

// Goes to standard output and not through SayLine, so the help can be piped or redirected apart
// from the console, and no banner precedes it. Each row is expanded just before it is written. A
// nullptr row would be dereferenced in HelpLine, so the table must not end in one.
void ShowHelp() {
  for (const char* line : kHelp) WriteStdoutLine(HelpLine(line));
}
