// How parlowen-check reports: one line per check on standard output, "ok: SUBJECT: what was
// found" or "problem: SUBJECT: what was found; fix: what to do". Every check reports through
// Ok or Problem; the problems are counted for the last line and the exit status.
#pragma once

#include <string>

// Leaves the ok lines out (-q).
void ShowProblemsOnly();
void Ok(const std::string& subject, const std::string& found);
void Problem(const std::string& subject, const std::string& found, const std::string& fix);
// The problems reported so far.
int ProblemCount();
// A line of the report as it stands; a report that cannot be written ends the run (status 1).
void Out(const std::string& line);

// The text in double quotes.
std::string Quoted(const std::string& text);
