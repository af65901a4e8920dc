// The environment rule.
#pragma once

#include "core/text.h"

// The value of the first entry whose name, in capitals, matches.
Text<255> EnvironmentValue(const char* name);
