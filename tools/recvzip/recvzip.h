// recvzip.exe: the relay tool at a node of the simulated network. It hands a file, or a mail
// message, for another node to the network by queueing it in the network directory that every
// node shares; relaynet carries the queue to the nodes. When the network directory holds
// BINKP.CFG, it queues into a binkd outbound instead (binkp_transport.h).
//
//   recvzip -nNODE FILE       queue a copy of FILE for NODE
//   recvzip -nNODE -m FILE    ask "Send this message? (s)end/(a)bort", read one answer from
//                             standard input, and queue FILE as a mail message on "s"
//   recvzip -i INBOUND        move what binkd received into the NSV directory (binkp/arrivals.h)
//
// Exit status 0 only when the whole item is queued; otherwise a clear line on the console and
// exit status 1, with nothing queued.
//
// The node's configuration: node_config.h; the choice of transport: transport.h.
#pragma once

// The whole tool, over the command line of DosParamStr; gives the exit status.
int RecvzipMain();
