// parlowen-resend: finishes a transfer that lost parts on the way. Run at the sending node, in
// the directory of the file, with the node's environment (COMSPEC, PATH, RECVZIP, WWIV_NET,
// PARLOWEN_DRIVES), as parlowen-status at the destination names it:
//
//   parlowen-resend NODE FILE PARTS [--header] [--check CRC]
//
// It sends the named parts of FILE to NODE with the command tails of parlowen -s,
// "/c Recvzip -n" + NODE + " " + DIR + NAME + ".0NN>NUL", and with --header first the rejoin
// header NAME.HDR of the current directory as -s writes it (its two lines and the check lines),
// "/c Recvzip -n" + NODE + " " + NAME + ".HDR>NUL". No notice mail goes.
//
// The part files of a whole send are gone once it has ended, and those of a staged transfer go
// one a day: each part to send is cut from the file as Split cuts it, whole under a temporary
// name and then renamed to its part name only while that is free, sent, and deleted. A part file
// that already lies beside the file (a staged transfer's part not sent yet) is sent as it lies
// when it is exactly that part of the file, and is left there; any other file under a part's
// name stops the resend. Only the files the resend made are deleted, after a failure as well.
//
// Refused with one line and exit status 1 before anything is sent: a file that parlowen -s
// would not send (not there, empty, too large, a name the destination does not join, ...), a
// part beyond the file's last, a file whose CRC-32 is not --check's (it has changed since it
// was sent) or not the one its staged transfer's record keeps, a NAME.HDR of the current directory
// in the way of the header, a header asked for while the file's staged transfer is under way (its
// last step sends the header), a part file in the way. The run holds the node's NSV directory
// locked, as every run of parlowen does. A relay tool that fails: one line, the resend's own files
// removed, exit status 1. A command line it does not understand: exit status 2.
#pragma once

// The whole tool, over the command line of DosParamStr; gives the exit status.
int ResendMain();
