// The notice "Message.KVT": the mail that tells the destination's operator what has been sent.
#include "files/notice.h"

#include "core/numbers.h"
#include "core/transfer_names.h"
#include "files/file_lines.h"

// The lines go to the channel that CreateOutFile opens, so they must stay between it and
// CloseOutFile.
void WriteNotice(int16_t partCount, const Joined& nameLine) {
  // Three characters are enough for 100, the most parts a joinable file may have.
  const Text<3> partText = NumberToText(partCount, 3);
  CreateOutFile(kNoticeFile);
  PutTextLine("Parlowen Version .1 Mail:->");
  PutTextLine("     You Have Recieved in " + partText + " Part(s) the file " + nameLine + ".");
  PutTextLine("  This file has come over your network from Node:-> Source-Ver.");
  PutTextLine("  Parlowen.EXE must be Installed Properly to Re-Join this File.");
  PutTextLine("  Parlowen Version .1 written by Tarn to run with RECVZIP");
  PutTextLine("  written by Quillfen.");
  CloseOutFile();
}
