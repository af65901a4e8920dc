// The four small files of a transfer: the rejoin header, the staged header, the answer file
// "Send.HDR" and the notice "Message.KVT". Writers go through RunState.OutFile, readers through
// RunState.InFile; every operation on a channel is followed by CheckIo.
#pragma once

#include <cstdint>

#include "front/text.h"

void WriteRejoinHeader(const Joined& path, const Joined& nameLine, int32_t size);
void WriteStagedHeader(const Joined& path, const Joined& nameLine, int32_t size, int16_t nextPart,
                       const Text<6>& node, uint16_t month, uint16_t day);
void WriteSplitAnswers(const Joined& fullPath);
void WriteMailAnswer();
void WriteNotice(int16_t partCount, const Joined& nameLine);

enum class HeaderKind { Rejoin, Staged };

// Opens the header and reads line 1 into FileName; staged when it is exactly "30k Part Transfer".
HeaderKind ReadHeaderKind(const Joined& path);
// Line 2 into FileSize.
void ReadRejoinSize();
// Lines 2 to 7 into FileName, FileSize, NextPart, StagedNode, StagedMonth, StagedDay.
void ReadStagedFields();
void CloseHeader();
