// The three modes. Each takes no arguments and returns nothing; all work goes through RunState.
#pragma once

void ReceiveScan();               // -r
void WholeSend();                 // -s
[[noreturn]] void StagedSetup();  // -p: ends the program with exit status 1
