// split.exe's questions, answers and messages.
#include "split/split.h"

#include "common/tool_io.h"

#include "core/numbers.h"
#include "core/part_files.h"
#include "core/path_rule.h"
#include "core/transfer_names.h"
#include "files/part_writer.h"
#include "platform/dos.h"

namespace {

// The part size in kilobytes: a positive number whose bytes fit 32 bits.
constexpr int32_t kLargestPartKilobytes = 2097151;

// Gives false, after a line on the console, when no answer could be read; SplitMain then ends with
// status 1. What the answer says is left to the caller to judge.
bool Ask(const char* question, Joined& answer) {
  StdoutText(Joined(question));
  if (ReadAnswer(answer)) return true;
  ConsoleLine(Joined("Split: no answer on standard input; nothing split."));
  return false;
}

// The limits stand here as plain text, so a change of kLargestPartKilobytes or of the number of
// parts must be made here too.
constexpr const char kHelp[] =
    "Usage: split.exe (no words)\r\n"
    "Cut a file into numbered part files beside it: the file splitter that parlowen\r\n"
    "runs as Split. It asks three questions on standard output and reads one answer\r\n"
    "line for each from standard input:\r\n"
    "  Go on? (y/n)              y or Y\r\n"
    "  File to split:            the DOS path of the file\r\n"
    "  Part size in kilobytes:   1 to 2097151 (parlowen answers 30)\r\n"
    "and writes NAME.000, NAME.001, ... (at most 100 parts), each complete before it\r\n"
    "takes its name. A missing file, another answer or too many parts leave no part.\r\n"
    "      --help     show this help and exit\r\n"
    "      --version  show the version, copyright and licence and exit\r\n"
    "\r\n"
    "Environment:\r\n"
    "  PARLOWEN_DRIVES  the drive map that the DOS path is read on (default C=/)\r\n"
    "\r\n"
    "Files:\r\n"
    "  NAME.000 to NAME.099  the parts, beside the file\r\n"
    "\r\n"
    "Exit status:\r\n"
    "  0 every part written (a file of 0 bytes has none); 1 nothing split;\r\n"
    "  2 an unknown option\r\n"
    "\r\n"
    "The guide: man split.exe, man parlowen, and the guide in\r\n"
    "/usr/share/doc/parlowen/ (the package) or in share/doc/parlowen/ under the\r\n"
    "prefix it was installed to.\r\n";

// Writes the parts of the file for the part size, beside it by the part-file name rule. Gives the
// number of parts, or -1 with the reason in error (nothing left behind); fullPath gets the file's
// expanded path.
int WriteParts(const Joined& file, int64_t partBytes, Joined& fullPath, Joined& error) {
  // Set before the first check, so the later messages can show the expanded path; it therefore
  // holds a value after most failures as well.
  fullPath = ExpandPath(file);
  if (fullPath.Length() > 79) {
    error = "Split: the path " + file + " is too long (at most 79 characters in full).";
    return -1;
  }
  const PathParts named = SplitPath(fullPath);
  if (named.Name.Empty()) {
    error = "Split: " + file + " names no file.";
    return -1;
  }
  int64_t size = 0;
  int result = CountBytes(fullPath, size);
  if (result != kDosOk) {
    error = "Split: cannot read " + fullPath + DosErrorSuffix(result) + ".";
    return -1;
  }
  // Rounds up: with parts of 30720 bytes, 30720 bytes give 61439 / 30720 = 1 part, 30721 give
  // 61440 / 30720 = 2, and 0 bytes give 0.
  int64_t parts = (size + partBytes - 1) / partBytes;
  // Tested before the loop below, so PartFileName is asked only for numbers under kMostParts and
  // the count fits the int returned at the end.
  if (parts > kMostParts) {
    error = "Split: " + fullPath + " would need " + DecimalText(parts) + " parts; at most " +
            DecimalText(kMostParts) + " can be named.";
    return -1;
  }
  // A part with the file's own name would take the place of the file being cut. Only the parts
  // this size gives are compared: DATA.001 with 40000 bytes has parts 0 and 1 at 30720 and is
  // refused, while with 30000 bytes it has part 0 alone and passes.
  for (int n = 0; n < parts; ++n) {
    if (PartFileName(named, n) == fullPath) {
      error = "Split: " + fullPath + " is named like its own part " + DecimalText(n) +
              "; rename it first.";
      return -1;
    }
  }
  // An empty file is a success with no parts, but only after its path has passed the checks above.
  if (parts == 0) return 0;
  // Nothing is removed in this function, so the promise in the message below rests on
  // WriteEveryPart clearing up after its own failure.
  result = WriteEveryPart(fullPath, size, partBytes);
  if (result != kDosOk) {
    error = "Split: cannot write the parts of " + fullPath + DosErrorSuffix(result) +
            "; no part left behind.";
    return -1;
  }
  return static_cast<int>(parts);
}

}  // namespace

// Each answer is judged before the next question is asked, except that the file's path is examined
// only in WriteParts, after all three answers. No part is written before that.
int SplitMain() {
  if (AnswerHostOption("split.exe", kHelp)) return 0;
  char word[256];
  // Only the first word is looked at, and only an unknown long option stops the run here; with
  // another word the questions are asked as usual.
  if (DosParamCount() > 0 && DosParamStr(1, word, sizeof word) > 0 && IsUnknownLongOption(word)) {
    return RefuseUnknownOption("split.exe", word);
  }
  Joined answer;
  if (!Ask("Split cuts a file into parts.\r\nGo on? (y/n) ", answer)) return 1;
  if (!(answer == "y" || answer == "Y")) {
    ConsoleLine("Split: stopped: the answer was \"" + answer + "\", not y.");
    return 1;
  }
  Joined file;
  if (!Ask("File to split: ", file)) return 1;
  if (file.Empty()) {
    ConsoleLine(Joined("Split: no file named."));
    return 1;
  }
  if (!Ask("Part size in kilobytes: ", answer)) return 1;
  int16_t code = 0;
  int32_t kilobytes = TextToNumber(answer, code);
  // The code is tested beside the range so that "30k" is refused and not taken as 30. The upper
  // limit gives 2097151 * 1024 = 2147482624 bytes, the last whole kilobyte below 2^31.
  if (code != 0 || kilobytes < 1 || kilobytes > kLargestPartKilobytes) {
    ConsoleLine("Split: part size \"" + answer + "\" is not a number of kilobytes from 1 to " +
                DecimalText(kLargestPartKilobytes) + ".");
    return 1;
  }
  Joined fullPath;
  Joined error;
  int parts = WriteParts(file, static_cast<int64_t>(kilobytes) * 1024, fullPath, error);
  // Only a negative count is a failure: 0 comes from an empty file and is reported as 0 parts with
  // status 0.
  if (parts < 0) {
    ConsoleLine(error);
    return 1;
  }
  StdoutText("Split: " + DecimalText(parts) + " part(s) of " + fullPath + " written.\r\n");
  return 0;
}
