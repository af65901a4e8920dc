// Start-up and the command-line front end.
#pragma once

// The whole program: start-up, Dispatch, exit status 0.
int ProgramMain(int argc, char** argv);
void Dispatch();
void ShowUsage();
