// split.exe: cuts a file into part files beside it. It asks three questions on standard output
// and reads one answer a line from standard input:
//   1 go on?                        "y" (or "Y")
//   2 the file to split             its DOS path, e.g. C:\FILES\REPORT.ZIP
//   3 the part size in kilobytes    any positive number; "30" gives parts of 30720 bytes
// The parts lie beside the file, named by the part-file name rule (REPORT.000 ... REPORT.009,
// REPORT.010 ... REPORT.099), each holding the next part-size bytes and the last one the rest.
// Each part is written whole under a temporary name first and then renamed into place.
//
// Refused, with a line on the console and exit status 1, and no part left behind: any other
// answer, a missing or unreadable file, a file that would need more than 100 parts, a path too
// long for the path rule, a file that is itself named like one of its parts, and any failure
// while writing (the parts written so far are removed again).
//
// A file of 0 bytes has no parts: nothing is written, and the exit status is 0, as the
// part-count rule gives 0 parts for it.
#pragma once

// The whole tool; gives the exit status.
int SplitMain();
