// parlowen-cancel NAME.EXT: ends the staged transfer of NAME.EXT that this node set up from the
// current directory, as its operator would by hand: the staged header in the NSV directory
// (no later run takes a step), the parts beside the file and a rejoin header of the file that a
// refused last step left in the current directory, and then the record NAME.STG, one console
// line for each file removed. The record goes last, so a cancel stopped midway leaves a record
// that parlowen-status names and a second cancel finishes. It takes the node's lock, as every
// run does, and refuses a transfer with no record of this node's here (a staged header from the
// network, or one set up elsewhere): those are not this node's to end.
#pragma once

// The whole run: 0 when the transfer was ended, 1 when refused or a file could not be removed,
// 2 for a command line it does not understand.
int CancelMain();
