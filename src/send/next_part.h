// The daily step of a staged transfer, called by the receive scan for the first staged header.
#pragma once

// Moves the staged transfer whose fields the receive scan left in RunState on by one step, when
// due: the next part file, or after the last part the rejoin header. The staged header records
// a step only after the relay tool has taken it, and a sent part is deleted only after the
// header records it, so a run that stops at any point repeats that step or takes the next one.
// False when the relay tool refused the day's step (the record beside the file then keeps since
// when and why); the run then ends with status 1.
bool SendNextPart();
