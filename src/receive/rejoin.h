// The rejoin branch of the receive scan: carries out the plan of a rejoin header.
#pragma once

#include "receive/scan_plan.h"

// A rejoin header's plan, reached by the scan (the header closed, its fields and the announced
// file's path parts in RunState): says the file's name and why it waits or is left alone, or
// sets aside the parts that fail their checks, or joins the announced file in NsvDir (finishes
// the join of a killed run) and then deletes the parts and the header. False when a join failed
// or cannot be made (no room): the run then ends with exit status 1.
bool CarryOutRejoinPlan(const HeaderPlan& plan);

// After the scan: a note of an interrupted join whose header the scan did not meet, and which is
// no longer in NsvDir, is spent (the killed run had deleted the parts and the header), once the
// parts that waited for that join are back under their names.
void SettleInterruptedJoin(const ScanReach& reach);
