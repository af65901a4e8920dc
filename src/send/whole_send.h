// The whole-file send, -s.
#pragma once

// Sends RunState.FileName to RunState.Node in one run: the rejoin header, every part and the
// notice, through the relay tool.
void WholeSend();
