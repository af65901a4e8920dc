// The one program-wide record. It is never cleared: every field is written before it is read,
// and the static storage starts it out as zeros and empty texts, with both channels closed.
#include "core/run_state.h"

RunStateRecord RunState;
