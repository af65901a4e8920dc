// split.exe's questions, answers and messages.
#include "split/split.h"

#include "common/tool_io.h"

#include "core/numbers.h"
#include "platform/dos.h"

namespace {

// The part size in kilobytes: a positive number whose bytes fit 32 bits.
constexpr int32_t kLargestPartKilobytes = 2097151;

bool Ask(const char* question, Joined& answer) {
  StdoutText(Joined(question));
  if (ReadAnswer(answer)) return true;
  ConsoleLine(Joined("Split: no answer on standard input; nothing split."));
  return false;
}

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

}  // namespace

int SplitMain() {
  if (AnswerHostOption("split.exe", kHelp)) return 0;
  char word[256];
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
  if (code != 0 || kilobytes < 1 || kilobytes > kLargestPartKilobytes) {
    ConsoleLine("Split: part size \"" + answer + "\" is not a number of kilobytes from 1 to " +
                DecimalText(kLargestPartKilobytes) + ".");
    return 1;
  }
  Joined fullPath;
  Joined error;
  int parts = WriteParts(file, static_cast<int64_t>(kilobytes) * 1024, fullPath, error);
  if (parts < 0) {
    ConsoleLine(error);
    return 1;
  }
  StdoutText("Split: " + DecimalText(parts) + " part(s) of " + fullPath + " written.\r\n");
  return 0;
}
