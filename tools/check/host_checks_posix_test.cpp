// parlowen-check end to end against the mistakes of a node's host set-up: COMSPEC unset, not
// there, on a drive not mapped, or not a DOS command interpreter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/check_node.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

// Hands ExpectEachMistakeFound a table of cases: a name, a change to the node's environment, and a
// function giving the text expected for it. The expected text comes from a function of the node
// because it can contain that node's own directory. Message and fix stand as separate strings, so
// the wording between them is not pinned down.
TEST(Check, EachComspecMistakeGivesItsLine) {
  ExpectEachMistakeFound({
      {"COMSPEC unset", [](CheckNode& n) { UnsetVar(n.options.env, "COMSPEC"); },
       [](const CheckNode&) -> std::vector<std::string> {
         return {"problem: COMSPEC: not set: every run stops with \"Fatal File Not Found Error!\"",
                 "; fix: set COMSPEC to the host path of doscmd"};
       }},
      {"COMSPEC missing",
       [](CheckNode& n) { SetVar(n.options.env, "COMSPEC", n.Dir() + "/bin/doscmd"); },
       [](const CheckNode& n) -> std::vector<std::string> {
         return {"problem: COMSPEC: " + n.Dir() + "/bin/doscmd does not exist",
                 "; fix: set COMSPEC to the host path of doscmd"};
       }},
      {"COMSPEC a DOS path on no drive",
       [](CheckNode& n) { SetVar(n.options.env, "COMSPEC", "E:\\DOSCMD"); },
       [](const CheckNode&) -> std::vector<std::string> {
         // The first string stops at "not mapped" because the drive map in words follows there,
         // and that text depends on PARLOWEN_DRIVES.
         return {"problem: COMSPEC: E:\\DOSCMD (a DOS path) is on drive E:, which is not mapped",
                 "; fix: map it: add E=/host/directory to PARLOWEN_DRIVES"};
       }},
      {"COMSPEC a shell", [](CheckNode& n) { SetVar(n.options.env, "COMSPEC", "/bin/sh"); },
       [](const CheckNode&) -> std::vector<std::string> {
         // A POSIX host has /bin/sh, so the path itself is good and the complaint is about the
         // kind of program.
         return {
             "problem: COMSPEC: /bin/sh is not a DOS command interpreter: it will not run "
             "\"/c Recvzip ...\"",
             "; fix: set COMSPEC to the host path of doscmd"};
       }},
  });
}

}  // namespace
