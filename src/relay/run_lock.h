// One run at a time per node: every mode holds its NsvDir locked for the whole run.
#pragma once

// Called by every mode right after the configuration lookup. Takes the lock on NsvDir, waiting
// while another run holds it. A run that still finds it held at the end of the wait, or whose
// NsvDir does not exist (or lies on a drive the map leaves out), ends with one console line
// naming the directory and exit status 1, having touched nothing; any other failure ends it by
// the I/O-error rule.
void LockNsvDir();
