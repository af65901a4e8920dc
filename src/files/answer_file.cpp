// The answer file "Send.HDR": the lines fed to Split or to the relay tool's mail command in
// place of an operator's typed answers.
#include "files/answer_file.h"

#include "core/transfer_names.h"
#include "files/file_lines.h"

void WriteSplitAnswers(const Joined& fullPath) {
  CreateOutFile(kAnswerFile);
  PutTextLine("y");
  PutTextLine(fullPath);
  PutTextLine(SplitPartSizeAnswer());
  CloseOutFile();
}

void WriteMailAnswer() {
  CreateOutFile(kAnswerFile);
  PutTextLine("s");
  CloseOutFile();
}
