// The version, copyright and licence lines that every program of Parlowen gives for "--version".
#pragma once

inline constexpr const char kParlowenVersion[] = PARLOWEN_VERSION;
inline constexpr const char kCopyrightLine[] = "Copyright (C) 2026 The Parlowen developers";
inline constexpr const char kLicenseLine[] = "License: MIT <https://opensource.org/licenses/MIT>";

// Writes the answer to "--version" on standard output: the program's name and the version, the
// copyright line and the licence line, each ended by CR LF.
void WriteVersionText(const char* program);
