// The receive mode, -r.
#pragma once

// Handles every header in NsvDir by its plan (scan_plan.h), in the scan's order: rejoin headers
// by joining their files, the first staged header of this node's by the daily step of its
// transfer; the scan ends at the next one of this node's.
void ReceiveScan();
