// The fatal stop's screens, byte for byte from the mode's first line on: a missing relay
// configuration, no interpreter for the whole send's header, the interpreter gone by the time
// the send deletes its answer file, and no interpreter on the day of a staged step. The screen
// is the program's historic one, with no line of Parlowen's own in it; the cause goes to the
// log, as a '!' line.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/check_node.h"
#include "support/network.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

struct FatalScreen {
  const char* name;
  // Prepares the node and runs the mode that stops; the log is PARLOWEN_LOG of the options.
  std::function<RunResult(Network&, RunOptions&)> run;
  std::function<std::vector<std::string>(const Network&)> screen;
  // The cause the log gives.
  std::function<std::string(const Network&)> cause;
};

const char kConfigLine[] = "Reading Recvzip Config...Net Num:-> 0...Done.";
const char kFatal[] = "Fatal File Not Found Error!";

RunResult SendReport(Network& net, RunOptions& options) {
  WriteFile(net.NodeDir(1) + "/report.zip", RandomBytes(70000, 9));
  return Run({"parlowen", "-s", "7", "report.zip"}, options);
}

std::string ComspecUnset(const Network&) {
  return "COMSPEC is not set: it names the command interpreter (doscmd) that runs Recvzip and "
         "Split.";
}

const std::vector<FatalScreen>& Screens() {
  static const std::vector<FatalScreen> screens = {
      {"missing configuration",
       [](Network& net, RunOptions& options) {
         MakeDirs(net.NodeDir(1) + "/WORK");
         options.cwd = net.NodeDir(1) + "/WORK";
         return Run({"parlowen", "-r"}, options);
       },
       [](const Network&) -> std::vector<std::string> {
         return {"Reading Recvzip Config...", kFatal};
       },
       [](const Network& net) {
         return "RECVZIP is not set, and the current directory " + Upper(DosPath(net.NodeDir(1))) +
                "\\WORK\\ holds no Recvzip.CFG: run in the node's directory, or set RECVZIP to "
                "its DOS path.";
       }},
      {"COMSPEC unset for -s",
       [](Network& net, RunOptions& options) {
         UnsetVar(options.env, "COMSPEC");
         return SendReport(net, options);
       },
       [](const Network&) -> std::vector<std::string> {
         return {kConfigLine, "", kFatal};
       },
       ComspecUnset},
      {"the interpreter gone at the deletion of Send.HDR",
       [](Network& net, RunOptions& options) {
         const std::string comspec = net.Root() + "/comspec.sh";
         WriteFile(comspec,
                   "#!/bin/sh\n"
                   "if [ \"$1\" = '/c Del REPORT.HDR>NUL' ]; then rm -f \"$0\"; fi\n"
                   "exec '" +
                       BinDir() + "/doscmd' \"$@\"\n");
         std::filesystem::permissions(comspec, std::filesystem::perms::owner_all);
         SetVar(options.env, "COMSPEC", comspec);
         return SendReport(net, options);
       },
       [](const Network&) -> std::vector<std::string> {
         return {kConfigLine, "Sending report.zip to Node 7. Parts:-> 3", "Sending....", "",
                 kFatal};
       },
       [](const Network& net) {
         return "COMSPEC names " + net.Root() +
                "/comspec.sh, which is not there: it must name the command interpreter (doscmd).";
       }},
      {"COMSPEC unset at a staged step",
       [](Network& net, RunOptions& options) {
         WriteFile(net.NodeDir(1) + "/STG.DAT", RandomBytes(40000, 3));
         RunOptions setUp = net.OptionsFor(1);
         setUp.prefix = Faketime("2026-03-10");
         EXPECT_EQ(Run({"parlowen", "-p", "7", "STG.DAT"}, setUp).status, 1);
         UnsetVar(options.env, "COMSPEC");
         options.prefix = Faketime("2026-03-11");
         return Run({"parlowen", "-r"}, options);
       },
       [](const Network& net) -> std::vector<std::string> {
         return {kConfigLine,
                 "Non-Source Verified Files Dir.:-> " + Upper(DosPath(net.NsvDir(1))) + "\\",
                 "Checking For Recieved File(s)...FOUND.",
                 "Special 30k Segment Tranfer Active!",
                 "Sending Next 30k Segment to Node:-> 7",
                 "Sending..",
                 kFatal};
       },
       ComspecUnset},
  };
  return screens;
}

TEST(FatalScreens, AreTheHistoricLinesAndTheLogGivesTheCause) {
  for (const FatalScreen& screen : Screens()) {
    SCOPED_TRACE(screen.name);
    Network net;
    net.AddNode(1);
    net.AddNode(7);
    RunOptions options = net.OptionsFor(1);
    const std::string log = net.Root() + "/parlowen.log";
    SetVar(options.env, "PARLOWEN_LOG", log);

    const RunResult result = screen.run(net, options);
    EXPECT_EQ(result.status, 1);
    const size_t from = result.err.find("Reading Recvzip Config...");
    ASSERT_NE(from, std::string::npos) << result.err;
    EXPECT_EQ(result.err.substr(from), CrLf(screen.screen(net)));
    EXPECT_EQ(result.out, "");
    const std::string cause = LineWith(ReadFile(log), {"] ", screen.cause(net)});
    EXPECT_TRUE(cause.starts_with("! ")) << ReadFile(log);
  }
}

}  // namespace
