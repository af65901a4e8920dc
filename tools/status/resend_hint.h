// For a file that waits for parts, the command that finishes its transfer: the operator of the
// sending node runs parlowen-resend there with this node's number, the file, the parts that are
// missing and, when the rejoin header carries check lines, the file's CRC-32, so that the parts
// of a file changed since it was sent are refused there.
#pragma once

#include "core/text.h"
#include "receive/scan_plan.h"

// The most lines ResendCommandLines gives: its first line, a command for each run of parts of a
// list too long for one line (at most 50 runs of 100 parts, a few to a line), and a note.
inline constexpr int kMostResendLines = 20;

// The report's lines for the rejoin header's plan (a file whose parts are not all here): what to
// run where, then the command, as several commands when the list is too long for one line of
// 78 columns, each sending its share. Reads the header's check lines and this node's number
// (line 1 of the relay configuration). Gives the number of lines.
int ResendCommandLines(const HeaderPlan& plan, Joined* lines, int capacity);

// This node's number, as line 1 of its block of the relay configuration gives it; 0 when it
// gives none.
int32_t ThisNodeNumber();
