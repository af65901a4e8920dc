// The environment rule.
#pragma once

#include "core/text.h"

// The value of the first entry whose name, in capitals, matches.
Text<255> EnvironmentValue(const char* name);
// The length of that value whole, which may be above 255; -1 when there is no such entry.
int EnvironmentValueLength(const char* name);
