/*
 * Builds the report's lines and sends each to DOS standard output as soon as it is made. Ok and
 * Problem both end in Out; the quiet flag silences Ok alone, while Problem counts and prints
 * whether or not it is set.
 */
#include "check/report.h"

#include "common/tool_io.h"
#include "platform/dos.h"

namespace {

// Written by ShowProblemsOnly and Problem alone.
struct Findings {
  bool Quiet = false;
  int Problems = 0;
};
Findings gFindings;

}  // namespace

void ShowProblemsOnly() {
  gFindings.Quiet = true;
}

void Out(const std::string& line) {
  const std::string whole = line + "\n";
  // The line and its newline go out in one write.
  if (DosStdoutWrite(whole.data(), static_cast<int>(whole.size())) != kDosOk) {
    ConsoleLine(Joined("parlowen-check: cannot write the report"));
    DosExit(1);
  }
}

void Ok(const std::string& subject, const std::string& found) {
  if (!gFindings.Quiet) Out("ok: " + subject + ": " + found);
}

void Problem(const std::string& subject, const std::string& found, const std::string& fix) {
  ++gFindings.Problems;
  Out("problem: " + subject + ": " + found + "; fix: " + fix);
}

int ProblemCount() {
  return gFindings.Problems;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}
