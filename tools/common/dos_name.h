// The plain DOS name rule of recvzip.exe: what it sends and what it takes in from binkd's inbound
// goes by a name of 1 to 8 characters, optionally a dot and 1 to 3 more, none of them a blank,
// a control character or one that DOS forbids in a name.
#pragma once

#include "core/text.h"

// The characters in capitals when they form a plain DOS name; else the empty text.
Joined PlainDosName(const char* chars, int length);
