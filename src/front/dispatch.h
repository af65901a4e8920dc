// Start-up and the command-line front end.
#pragma once

// The whole program: start-up, Dispatch, exit status 0.
int ProgramMain(int argc, char** argv);
void Dispatch();
// FileName := word 3 (first 79 characters), Node := word 2 (first 6), then the directory search
// for FileName with the archive attribute and FileSize := the size in Found.
void TakeSendArguments();
