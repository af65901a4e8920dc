// parlowen-check end to end against the mistakes of a node's relay configuration: not found, a
// host path where a DOS path is expected, LF line ends, a directory on a drive not mapped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/check_node.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

// Breaks the relay configuration in one way per case and lists the problem and fix expected for
// it. Some cases change the environment or the working directory, others rewrite the file itself.
// Expected paths are built from the node where they depend on its directory, and strings are cut
// short where text that varies follows.
TEST(Check, EachRelayConfigurationMistakeGivesItsLine) {
  ExpectEachMistakeFound({
      {"no Recvzip.CFG", [](CheckNode& n) { n.RunIn("WORK"); },
       [](const CheckNode& n) -> std::vector<std::string> {
         return {"problem: RECVZIP: not set, and the current directory " + n.DosDir() +
                     "\\WORK holds no Recvzip.CFG",
                 "; fix: run in the node's directory, or set RECVZIP to the DOS path"};
       }},
      {"RECVZIP names a missing file",
       [](CheckNode& n) { SetVar(n.options.env, "RECVZIP", n.DosDir() + "\\MISSING.CFG"); },
       [](const CheckNode& n) -> std::vector<std::string> {
         return {"problem: RECVZIP: " + n.DosDir() + "\\MISSING.CFG: no such file",
                 "; fix: run in the node's directory, or set RECVZIP"};
       }},
      {"a host path in RECVZIP",
       [](CheckNode& n) {
         // Mapping D: to the root of the net lets the expected fix be a fixed path,
         // D:\n1\Recvzip.CFG.
         SetVar(n.options.env, "PARLOWEN_DRIVES", "D=" + n.net.Root());
         SetVar(n.options.env, "RECVZIP", n.Config());
       },
       [](const CheckNode& n) -> std::vector<std::string> {
         // The text ends at "D:\" because the rest is the host path read as a DOS path, which
         // changes with the test's directory.
         return {"problem: RECVZIP: " + n.Config() +
                     " is a host path where a DOS path is expected: it is read as D:\\",
                 "; fix: give its DOS path: RECVZIP=D:\\n1\\Recvzip.CFG"};
       }},
      {"LF line ends",
       [](CheckNode& n) {
         std::string text = ReadFile(n.Config()), lf;
         for (char c : text) {
           if (c != '\r') lf += c;
         }
         WriteFile(n.Config(), lf);
       },
       [](const CheckNode& n) -> std::vector<std::string> {
         return {"problem: " + n.DosConfig() + ": line 1 ends in LF alone",
                 "; fix: end every line in CR LF"};
       }},
      {"no drive map for D:",
       [](CheckNode& n) {
         WriteFile(n.Config(),
                   CrLf({"1", "RELAYNET", "D:\\NET\\", "D:\\N1\\NSV\\", "D:\\N1\\MAIL\\"}));
       },
       [](const CheckNode& n) -> std::vector<std::string> {
         // The path keeps its closing backslash in the message, though it is resolved without it.
         return {"problem: NSV directory D:\\N1\\NSV\\ (line 4 of block 0 of " + n.DosConfig() +
                     "): D:\\N1\\NSV\\ is on drive D:, which is not mapped",
                 "; fix: map it: add D=/host/directory to PARLOWEN_DRIVES"};
       }},
  });
}

}  // namespace
