// The rejoin branch of the receive scan: carries out the plan of a rejoin header.
#pragma once

#include "receive/scan_plan.h"

// A rejoin header's plan, reached by the scan (the header closed, its fields and the announced
// file's path parts in RunState): says the file's name and why it waits or is left alone, or
// joins the announced file in NsvDir and then deletes the parts and the header.
void CarryOutRejoinPlan(const HeaderPlan& plan);
