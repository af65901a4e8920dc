// Staged transfers and what stopped sends left: each record NAME.STG here with its staged
// header in NSV, each staged header in NSV with its record here, a set-up's staged header left
// under its temporary name, and parts beside a file with no transfer of theirs. Headers are
// read by the scan's own reader (files/header_reader.h).
#pragma once

#include <string>

#include "check/relay_checks.h"

// Each record here against its staged header in the NSV directory.
void CheckRecordsHere(const Node& node);
// What a set-up or a send stopped midway left.
void CheckLeftByStoppedSends(const Node& node);
// Part files in the NSV directory of a file already there with no header for them (a header of
// size 0 makes the empty file and leaves files of its parts' pattern alone): strays, which a later
// transfer of that name would count among its own parts.
void CheckStrayParts(const Node& node);
// Each staged header in the NSV directory with no record here; nodeDirHost, the hook's NODE_DIR
// ("" when none), is one more place its record may lie.
void CheckStagedHeaders(const Node& node, const std::string& nodeDirHost);
