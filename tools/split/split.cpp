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

}  // namespace

int SplitMain() {
  if (AnswerHostOption("split.exe",
                       "Usage: split.exe (no words): asks \"Go on? (y/n)\", the DOS path of the "
                       "file and the part size\r\n"
                       "in kilobytes, and writes the parts beside the file: NAME.000, NAME.001, "
                       "...\r\n")) {
    return 0;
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
