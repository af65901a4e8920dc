// The relay configuration of a node as a run reads it: the file RECVZIP names (else
// Recvzip.CFG here) found, its lines ending in CR LF, the block of WWIV_NET there, and the
// directories of that block (the NSV and mail directories with room for a whole file, the
// network directory). Through the reader's own rules and limits (relay/relay_config.h).
#pragma once

#include <string>

#include "check/relay_lookup.h"

// What the checks of the configuration found, for the checks after them.
struct Node {
  bool HaveBlock = false;
  ConfigBlockValues Block;
  std::string ConfigPath;  // the DOS path of the configuration, as expanded
  std::string NsvHost;     // the NSV directory's host path when it is there
  bool NsvThere = false;
};

// "line N of block B of PATH", for the line of the node's block.
std::string BlockWhere(int line, const Node& node);
// The configuration file: true when it is there.
bool FindConfigFile(Node& node);
// Its lines and this network's block: true with node.Block read.
bool CheckConfigLines(Node& node);
// A directory of the configuration: there, on a mapped drive, writable, and with room when files
// are joined or received in it. Gives its host path when it is there; true when all is well.
bool CheckDirectory(const std::string& label, const std::string& dosDir, const std::string& where,
                    bool needsRoom, std::string& hostOut);
// Whether the NSV directory fits what a run keeps of it.
bool NsvDirWorks(const Node& node);
// Reports an NSV directory too long for a run.
void CheckNsvLength(const Node& node);
