// The staged branch of the receive scan: carries out the plan of a staged header.
#pragma once

#include "receive/scan_plan.h"

// A staged header's plan, reached by the scan: the run's staged header gets its daily step
// (SendNextPart, over the fields the plan left in RunState); a header left alone is reported;
// one of this node's that waits for the next run is passed over without a word. False when the
// relay tool refused the step.
bool CarryOutStagedPlan(const HeaderPlan& plan);
