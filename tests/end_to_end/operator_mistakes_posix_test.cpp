// The mistakes a new operator makes in setting up and running a node, each against the two
// places that must say what is wrong: parlowen-check's problem line for it, and the line of the
// run that meets it. Where the screen is the program's historic one ("Fatal File Not Found
// Error!"), it stays as it is and the run's log names the cause.
// Mistakes in a run's words (swapped, a host path, a node the network does not know) are no
// mistake of the node's set-up: the check passes there, and the run's own line says it.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/binkp_network.h"
#include "support/check_node.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

using Fragments = std::vector<std::string>;

// The console line of a fatal stop. FatalBecause expects it as the whole screen; the row without a
// Recvzip.CFG expects it right after the line that starts reading the configuration.
const std::string kFatal = "Fatal File Not Found Error!";

// A node of the simulated network, or of a binkp network without daemons.
struct MistakeNode : CheckNode {
  // Null until UseBinkp is called, which makes the node one of the simulated network; Home() tells
  // the two kinds apart by this pointer.
  std::unique_ptr<BinkpNetwork> binkp;
  // Directories with a file system mounted by MountReadOnly, which the destructor has to detach.
  std::vector<std::string> mounts;

  // Declaring the deleted copy constructor takes away the implicit default one, so it is asked for
  // here. Copies are barred because two nodes holding the same mounts list would both unmount its
  // directories.
  MistakeNode() = default;
  MistakeNode(const MistakeNode&) = delete;
  MistakeNode& operator=(const MistakeNode&) = delete;
  ~MistakeNode() {
    // A destructor's body runs before the members and the CheckNode base are destroyed, so the
    // mounts are gone by the time the base cleans up. MNT_DETACH takes the mount out of the tree
    // at once even if something still has it open.
    for (const std::string& dir : mounts) umount2(dir.c_str(), MNT_DETACH);
  }
  // An empty read-only file system on the directory, for the life of the node.
  void MountReadOnly(const std::string& dir) {
    // Mounting needs the privilege for it, so without that the row fails here. The assertion
    // leaves this helper alone, not the test: the row goes on, with the failure recorded. What the
    // directory held before is hidden, not deleted, while the mount lasts.
    ASSERT_EQ(mount("tmpfs", dir.c_str(), "tmpfs", MS_RDONLY, "size=64k"), 0) << dir;
    // Reached after a successful mount, so the destructor does not try to detach a directory that
    // was not mounted.
    mounts.push_back(dir);
  }
  // The hook run as binkd's exec line runs it: by a process named binkd, through a shell.
  RunResult HookUnderBinkd(const std::string& settings) const {
    // The process gets its name from the file it is started from, so a copy of the shell called
    // binkd stands in for the daemon. copy_file without options throws if the target exists, which
    // allows one call per node.
    const std::string binkd = Dir() + "/binkd";
    std::filesystem::copy_file("/bin/sh", binkd);
    // The closing "exit $?" passes the hook's status on and also keeps the hook from being the
    // shell's last command. Many shells replace themselves with the last command of -c, and then
    // no process named binkd would be left as the hook's parent. The settings path goes into the
    // command unquoted, so it must hold no blanks.
    return Run(
        {binkd, "-c", SourceDir() + "/scripts/parlowen-binkd-hook " + settings + "; exit $?"},
        options);
  }

  // Moves the node to a binkp network with the same two node numbers. The options are replaced as
  // a whole, so a row that also changes variables must do so after this call, as RECVZIP is set
  // here after the assignment.
  void UseBinkp() {
    binkp = std::make_unique<BinkpNetwork>();
    binkp->AddNode(kCheckNode);
    binkp->AddNode(kCheckOther);
    binkp->WriteFiles();
    options = binkp->OptionsFor(kCheckNode);
    SetVar(options.env, "RECVZIP", Upper(DosPath(binkp->NodeDir(kCheckNode))) + "\\RECVZIP.CFG");
  }
  // The directory of the node that options belongs to: the binkp network's after UseBinkp, the
  // simulated network's before. PutSmall relies on it so that a row can send by bare file name on
  // either network.
  std::string Home() const { return binkp ? binkp->NodeDir(kCheckNode) : Dir(); }
  // A file to send, in the node's directory.
  std::string PutSmall() const {
    // The file is written anew at each call. The returned host path matters to the row that gives
    // a host path on purpose; the other callers drop it and name SMALL.ZIP.
    WriteFile(Home() + "/SMALL.ZIP", RandomBytes(3000, 4));
    return Home() + "/SMALL.ZIP";
  }
  RunResult Parlowen(const std::vector<std::string>& words) const {
    return RunParlowen(words, options, {});
  }
  // Starts the hook straight from the test, with no binkd as its parent; the row that depends on
  // the parent uses HookUnderBinkd instead.
  RunResult Hook(const std::string& settings) const {
    return Run({SourceDir() + "/scripts/parlowen-binkd-hook", settings}, options);
  }
};

// What a run must show: its console lines one after another, each by its fragments (no
// fragments: an empty line), and its exit status. A run of parlowen keeps its own lines in
// the log too (PARLOWEN_LOG); the hook's runs keep the log its settings name, and none here.
struct RunShows {
  // Compared by HoldsLinesInOrder, so the lines must be adjacent in the output, but other lines
  // may come before and after them.
  std::vector<Fragments> lines;
  int status;
  // Set to false by the rows that run the hook or parlowen-status; the test then does not look for
  // the lines in PARLOWEN_LOG.
  bool logged = true;
  // Lines of the log alone: why a run with a historic screen stopped.
  std::vector<Fragments> logOnly = {};
};

// One row of the table. The test calls the functions in the order make, checkLine, run, shows, all
// on one node made for the row. Because shows comes after the run, its expected text is built from
// the node as make and run left it.
struct OperatorMistake {
  const char* name;
  std::function<void(MistakeNode&)> make;
  // parlowen-check's problem line by its fragments; empty: the set-up is right, and the check
  // says a run can work.
  std::function<Fragments(const MistakeNode&)> checkLine;
  // The run that meets the mistake, and what it shows.
  std::function<RunResult(MistakeNode&)> run;
  // Takes the node because the expected lines quote its directories, which are known once the node
  // exists and not when the table is built.
  std::function<RunShows(const MistakeNode&)> shows;
};

// Whether the output holds the lines one after another.
bool HoldsLinesInOrder(const std::string& out, const std::vector<Fragments>& expected) {
  const std::vector<std::string> lines = OutputLines(out);
  // Tries each place where the whole sequence still fits: three output lines and two expected ones
  // give starts 0 and 1. The sum on the left avoids subtracting sizes, which would wrap around
  // when the output is shorter than what is expected. An empty expectation matches at start 0.
  for (size_t start = 0; start + expected.size() <= lines.size(); ++start) {
    bool all = true;
    for (size_t i = 0; i < expected.size() && all; ++i) {
      const std::string& line = lines[start + i];
      // An entry without fragments demands a really empty line; passed to a search for fragments,
      // it would demand nothing.
      all = expected[i].empty() ? line.empty() : LineHolds(line, expected[i]);
    }
    if (all) return true;
  }
  return false;
}

// The file must exist before the run, so that the run gets as far as the mistake under test and
// does not stop at a missing file. The node number comes before the file name.
RunResult SendSmall(MistakeNode& n) {
  n.PutSmall();
  return n.Parlowen({"-s", "7", "SMALL.ZIP"});
}

RunResult Receive(MistakeNode& n) {
  return n.Parlowen({"-r"});
}

// The fatal stop's screen, its cause in the log.
RunShows FatalBecause(const Fragments& cause) {
  // The cause goes into logOnly, so the test demands it in the log and also demands that standard
  // error does not show it. The exit status of this stop is 1.
  return {{{kFatal}}, 1, true, {cause}};
}

// The table is built at the first call and lives until the program ends, so the reference stays
// valid. The lambdas capture nothing: whatever belongs to one node reaches them as a parameter,
// and no row can leave state behind for another.
const std::vector<OperatorMistake>& Mistakes() {
  static const std::vector<OperatorMistake> mistakes = {
      {"COMSPEC unset", [](MistakeNode& n) { UnsetVar(n.options.env, "COMSPEC"); },
       [](const MistakeNode&) -> Fragments {
         // The fix names the doscmd of this installation, beside parlowen-check.
         return {"problem: COMSPEC: not set",
                 "; fix: set COMSPEC to the host path of doscmd, installed beside parlowen: "
                 "COMSPEC=" +
                     BinDir() + "/doscmd"};
       },
       SendSmall,
       [](const MistakeNode&) {
         return FatalBecause(
             {"COMSPEC is not set: it names the command interpreter (doscmd) "
              "that runs Recvzip and Split."});
       }},
      {"COMSPEC names a missing program",
       [](MistakeNode& n) { SetVar(n.options.env, "COMSPEC", n.Dir() + "/bin/doscmd"); },
       [](const MistakeNode& n) -> Fragments {
         // No row creates this path. It lies under the node's own directory, so the name cannot
         // happen to exist on the host.
         return {"problem: COMSPEC: " + n.Dir() + "/bin/doscmd does not exist",
                 "; fix: set COMSPEC to the host path of doscmd"};
       },
       SendSmall,
       [](const MistakeNode& n) {
         return FatalBecause({"COMSPEC names " + n.Dir() +
                              "/bin/doscmd, which is not there: it must name the command "
                              "interpreter (doscmd)."});
       }},
      {"COMSPEC a DOS path on no drive",
       [](MistakeNode& n) { SetVar(n.options.env, "COMSPEC", "E:\\DOSCMD"); },
       [](const MistakeNode&) -> Fragments {
         // The check and the run both name the drive letter and not a missing file: without a
         // mapping for E: there is no host path to look at.
         return {"problem: COMSPEC: E:\\DOSCMD (a DOS path) is on drive E:, which is not mapped",
                 "; fix: map it: add E=/host/directory to PARLOWEN_DRIVES"};
       },
       SendSmall,
       [](const MistakeNode&) {
         return FatalBecause(
             {"COMSPEC names E:\\DOSCMD on drive E:, which is not mapped: map it "
              "in PARLOWEN_DRIVES (for example E=/srv/bbs)."});
       }},
      {"COMSPEC a host shell", [](MistakeNode& n) { SetVar(n.options.env, "COMSPEC", "/bin/sh"); },
       [](const MistakeNode&) -> Fragments {
         return {"problem: COMSPEC: /bin/sh is not a DOS command interpreter",
                 "; fix: set COMSPEC to the host path of doscmd"};
       },
       SendSmall,
       [](const MistakeNode&) -> RunShows {
         // The shell exists and can be started, so this is no fatal stop; the trouble shows when
         // the first command is run through it. The second line is given as two fragments because
         // the exit number between them is the host shell's own and differs from shell to shell.
         return {{{"Can not send SMALL.ZIP: the relay tool failed to send SMALL.HDR to node 7."},
                  {"The command interpreter COMSPEC=/bin/sh ran the command and ended with exit "
                   "status ",
                   ": Recvzip's own line above says why; without one, run parlowen-check to see "
                   "whether it can run Recvzip."}},
                 1};
       }},
      {"COMSPEC a host shell at a join",
       [](MistakeNode& n) {
         SetVar(n.options.env, "COMSPEC", "/bin/sh");
         // The header announces B.ZIP with 100 bytes and the single part B.000 holds 100, so the
         // transfer is complete and -r goes on to join it. With fewer bytes the run might not
         // reach the command interpreter, which is what this row is about.
         WriteFile(n.Dir() + "/NSV/B.HDR", CrLf({"B.ZIP", "100"}));
         WriteFile(n.Dir() + "/NSV/B.000", RandomBytes(100, 5));
       },
       [](const MistakeNode&) -> Fragments {
         return {"problem: COMSPEC: /bin/sh is not a DOS command interpreter"};
       },
       Receive,
       [](const MistakeNode&) -> RunShows {
         return {{{"Joining B.ZIP failed: its parts and header are kept."},
                  {"The command interpreter COMSPEC=/bin/sh ran the command and ended with exit "
                   "status ",
                   ": copy's own line above says why; without one, run parlowen-check to see "
                   "whether it can run copy."}},
                 1};
       }},
      {"COMSPEC a host shell at a staged set-up",
       [](MistakeNode& n) { SetVar(n.options.env, "COMSPEC", "/bin/sh"); },
       [](const MistakeNode&) -> Fragments {
         return {"problem: COMSPEC: /bin/sh is not a DOS command interpreter"};
       },
       [](MistakeNode& n) {
         // The file has to be there so that -p gets as far as starting Split through the shell;
         // the failed split gives exit status 2, not 1.
         n.PutSmall();
         return n.Parlowen({"-p", "7", "SMALL.ZIP"});
       },
       [](const MistakeNode&) -> RunShows {
         // The host shell's own complaint stands between the dots and "FAILED." on the screen.
         return {{{"FAILED."},
                  {"The file could not be cut into all its parts: no transfer has been set up."},
                  {"The command interpreter COMSPEC=/bin/sh ran the command and ended with exit "
                   "status ",
                   ": Split's own line above says why; without one, run parlowen-check to see "
                   "whether it can run Split."}},
                 2};
       }},
      {"a read-only NSV directory", [](MistakeNode& n) { n.MountReadOnly(n.Dir() + "/NSV"); },
       [](const MistakeNode& n) -> Fragments {
         // Two fragments of one line: the directory by its DOS path, and the complaint. The text
         // between them is left open.
         return {"problem: NSV directory " + n.DosNsv(), "not writable"};
       },
       Receive,
       [](const MistakeNode& n) -> RunShows {
         // The run-time error line on standard output; what failed, and where, in the log.
         return {{{"Runtime error 005 at "}},
                 5,
                 true,
                 {{": create the lock file " + n.DosNsv() +
                   ".parlowen-lock failed: DOS error 5, access denied"}}};
       }},
      {"a relay configuration saved with LF line ends",
       [](MistakeNode& n) {
         std::string text = ReadFile(n.Config());
         // Takes out the CR of each CR LF. After the erase, position at holds the LF, so the
         // search goes on from there: in "1\r\n2\r\n" the first hit is 1, and once that CR is gone
         // the next is 3.
         for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
           text.erase(at, 1);
         }
         WriteFile(n.Config(), text);
       },
       [](const MistakeNode& n) -> Fragments {
         return {"problem: " + n.DosConfig() + ": line 1 ends in LF alone",
                 "; fix: end every line in CR LF: ", "'" + n.Config() + "' (or relaynet node)"};
       },
       [](MistakeNode& n) {
         // The fix as the check gives it, run on this host; then the run works.
         const std::string line = LineWith(n.Check().out, {"fix: end every line in CR LF: "});
         // The command starts after "CR LF: ", which is 7 characters long, and ends before the
         // remark " (or relaynet node)". That remark is searched from the end of the line, so the
         // same words inside a path would not cut the command short.
         const size_t from = line.find("CR LF: ") + 7;
         const std::string command = line.substr(from, line.rfind(" (or relaynet node)") - from);
         EXPECT_EQ(Run({"/bin/sh", "-c", command}).status, 0) << command;
         return Receive(n);
       },
       [](const MistakeNode&) -> RunShows {
         // Exit status 0 and a configuration read to "Done." prove that the printed command
         // repaired the file; nothing else in the row puts the CRs back.
         return {{{"Reading Recvzip Config...Net Num:-> 0...Done."}}, 0};
       }},
      {"no Recvzip.CFG", [](MistakeNode& n) { n.RunIn("WORK"); },
       [](const MistakeNode& n) -> Fragments {
         return {"problem: RECVZIP: not set, and the current directory " + n.DosDir() +
                     "\\WORK holds no Recvzip.CFG",
                 "; fix: run in the node's directory"};
       },
       Receive,
       [](const MistakeNode& n) -> RunShows {
         // Written out instead of using FatalBecause, because the screen has a line before the
         // fatal one: reading had been announced when the file turned out to be missing. The log's
         // directory ends in a backslash here, while the check's line has none.
         return {{{"Reading Recvzip Config..."}, {kFatal}},
                 1,
                 true,
                 {{"RECVZIP is not set, and the current directory " + n.DosDir() +
                   "\\WORK\\ holds no Recvzip.CFG: run in the node's directory, or set RECVZIP to "
                   "its DOS path."}}};
       }},
      {"RECVZIP names a missing file",
       [](MistakeNode& n) { SetVar(n.options.env, "RECVZIP", n.DosDir() + "\\MISSING.CFG"); },
       [](const MistakeNode& n) -> Fragments {
         return {"problem: RECVZIP: " + n.DosDir() + "\\MISSING.CFG: no such file",
                 "; fix: run in the node's directory, or set RECVZIP"};
       },
       Receive,
       [](const MistakeNode& n) {
         return FatalBecause({"RECVZIP names " + n.DosDir() +
                              "\\MISSING.CFG, which is not there (an ordinary file is needed)."});
       }},
      {"RECVZIP names the node's directory",
       [](MistakeNode& n) { SetVar(n.options.env, "RECVZIP", n.DosDir()); },
       [](const MistakeNode& n) -> Fragments {
         return {"problem: RECVZIP: " + n.DosDir() + " is a directory, not the configuration file",
                 "; fix: set RECVZIP to the DOS path of the file, such as " + n.DosDir() +
                     "\\Recvzip.CFG"};
       },
       Receive,
       [](const MistakeNode& n) {
         return FatalBecause({"RECVZIP names " + n.DosDir() +
                              ", which is a directory: it must name the configuration file."});
       }},
      {"a host path in RECVZIP",
       [](MistakeNode& n) {
         // Mapping D: to the network's root gives the host path a known DOS path: the file in n1
         // under the root becomes D:\n1\Recvzip.CFG, which both expected lines quote.
         SetVar(n.options.env, "PARLOWEN_DRIVES", "D=" + n.net.Root());
         SetVar(n.options.env, "RECVZIP", n.Config());
       },
       [](const MistakeNode& n) -> Fragments {
         return {"problem: RECVZIP: " + n.Config() + " is a host path where a DOS path is expected",
                 "; fix: give its DOS path: RECVZIP=D:\\n1\\Recvzip.CFG"};
       },
       Receive,
       [](const MistakeNode& n) {
         return FatalBecause({"RECVZIP names " + n.Config() +
                              ", a host path: give its DOS path, D:\\n1\\Recvzip.CFG."});
       }},
      {"the hook's settings with unquoted backslashes",
       [](MistakeNode& n) {
         // The same drive map and RECVZIP are given twice: in the environment, and in the settings
         // file, where the backslashes stand without quotes. The check must find no problem and
         // the hook must read the configuration, so a backslash lost from the settings would make
         // this row fail.
         SetVar(n.options.env, "PARLOWEN_DRIVES", "C=/;D=" + n.net.Root());
         SetVar(n.options.env, "RECVZIP", "D:\\N1\\Recvzip.CFG");
         n.options.cwd = n.Dir();
         n.words = {"--hook", n.WriteHookSettings(n.Dir() + "/IN", {},
                                                  {"PARLOWEN_DRIVES=C=/;D=" + n.net.Root(),
                                                   "RECVZIP=D:\\N1\\Recvzip.CFG"})};
       },
       [](const MistakeNode&) -> Fragments { return {}; },
       [](MistakeNode& n) {
         RunResult ran = n.Hook(n.Dir() + "/hook.conf");
         // The hook's console is its log.
         ran.out = ReadFile(n.Dir() + "/hook.log");
         // The test looks for the expected lines in err or out, so putting the log into out lets
         // it treat a hook's run like the others, with the hook's own exit status kept.
         return ran;
       },
       [](const MistakeNode&) -> RunShows {
         return {{{"Reading Recvzip Config...Net Num:-> 0...Done."}}, 0, false};
       }},
      {"no drive map for D:",
       [](MistakeNode& n) {
         WriteFile(n.Config(),
                   CrLf({"1", "RELAYNET", "D:\\NET\\", "D:\\N1\\NSV\\", "D:\\N1\\MAIL\\"}));
       },
       [](const MistakeNode& n) -> Fragments {
         return {"problem: NSV directory D:\\N1\\NSV\\ (line 4 of block 0 of " + n.DosConfig() +
                     "): D:\\N1\\NSV\\ is on drive D:, which is not mapped",
                 "; fix: map it: add D=/host/directory to PARLOWEN_DRIVES"};
       },
       Receive,
       [](const MistakeNode&) -> RunShows {
         return {{{"The NSV directory D:\\N1\\NSV\\ is on drive D:, which is not mapped: map it in "
                   "PARLOWEN_DRIVES (for example D=/srv/bbs), or check line 4 of block 0 of "
                   "Recvzip.CFG."}},
                 1};
       }},
      {"WWIV_NET naming a block the configuration lacks",
       [](MistakeNode& n) { SetVar(n.options.env, "WWIV_NET", "3"); },
       [](const MistakeNode& n) -> Fragments {
         return {"problem: " + n.DosConfig() + ": WWIV_NET=3, lines 16 to 20, but the file has",
                 "; fix: set WWIV_NET to the number of a network the file holds"};
       },
       Receive,
       [](const MistakeNode&) -> RunShows {
         return {{{"No block 3 in Recvzip.CFG: the file ends before line 16; set WWIV_NET to the "
                   "number of a network it holds."}},
                 1};
       }},
      {"a part beside a header of size 0",
       [](MistakeNode& n) {
         // A size of 0 means the file has no parts, so ZERO.000 cannot belong to it. The -r in
         // this set-up uses up the header, and what the check and parlowen-status then meet is the
         // part alone.
         WriteFile(n.Dir() + "/NSV/ZERO.HDR", CrLf({"ZERO.TXT", "0"}));
         WriteFile(n.Dir() + "/NSV/ZERO.000", "not a part of an empty file");
         // The run makes the empty file and leaves the part, which is not its own.
         EXPECT_EQ(n.Parlowen({"-r"}).status, 0);
       },
       [](const MistakeNode& n) -> Fragments {
         return {"problem: " + n.DosNsv() + "ZERO.000: a stray part file beside ZERO.TXT",
                 "; fix: delete " + n.DosNsv() + "ZERO.0??"};
       },
       [](MistakeNode& n) { return Run({"parlowen-status"}, n.options); },
       [](const MistakeNode&) -> RunShows {
         return {{{"ZERO.HDR: not here, but 1 file ZERO.0?? of its name"},
                  {"  parts here:    .000"},
                  {"a stray stays until removed"}},
                 0,
                 false};
       }},
      {"-r in the wrong directory for a staged transfer",
       [](MistakeNode& n) {
         // The order matters: the file is staged while the node still runs in its own directory,
         // so its record MAP.STG is kept there. Moving to WORK afterwards separates the run from
         // the record, and RECVZIP then has to name the configuration, which WORK does not hold.
         n.StageMap();
         n.RunIn("WORK");
         SetVar(n.options.env, "RECVZIP", n.DosConfig());
       },
       [](const MistakeNode& n) -> Fragments {
         return {"problem: " + n.DosNsv() + "MAP.HDR: a staged header of MAP.GIF with no record",
                 "; fix: run -r in " + n.DosDir() + ", where MAP.GIF was staged"};
       },
       Receive,
       [](const MistakeNode& n) -> RunShows {
         // Exit status 0: leaving a staged header alone is no failure, since it may belong to
         // another node.
         return {{{"Staged header MAP.HDR left alone: no record MAP.STG in the current directory " +
                   n.DosDir() +
                   "\\WORK\\; run -r in the directory the file was staged from, or it is not this "
                   "node's."}},
                 0};
       }},
      {"a host path to a file that exists", [](MistakeNode&) {},
       [](const MistakeNode&) -> Fragments { return {}; },
       [](MistakeNode& n) {
         // The drive map is set in run and not in make, so the check before it sees the node's
         // set-up unchanged. With D: on the network's root, the file has the DOS path
         // D:\n1\SMALL.ZIP that the message must offer.
         SetVar(n.options.env, "PARLOWEN_DRIVES", "C=/;D=" + n.net.Root());
         return n.Parlowen({"-s", "7", n.PutSmall()});
       },
       [](const MistakeNode& n) -> RunShows {
         return {{{"Can not send " + n.Dir() +
                   "/SMALL.ZIP: a host path was given where a DOS path is expected; its DOS path "
                   "is D:\\n1\\SMALL.ZIP."}},
                 1};
       }},
      {"the words swapped", [](MistakeNode&) {}, [](const MistakeNode&) -> Fragments { return {}; },
       [](MistakeNode& n) {
         n.PutSmall();
         return n.Parlowen({"-s", "SMALL.ZIP", "7"});
       },
       [](const MistakeNode&) -> RunShows {
         return {{{"Can not send SMALL.ZIP: the words look swapped; the node comes first: parlowen "
                   "-s 7 "
                   "SMALL.ZIP"}},
                 1};
       }},
      {"a node the simulated network does not know", [](MistakeNode&) {},
       [](const MistakeNode&) -> Fragments { return {}; },
       [](MistakeNode& n) {
         n.PutSmall();
         return n.Parlowen({"-s", "9", "SMALL.ZIP"});
       },
       [](const MistakeNode&) -> RunShows {
         // Three adjacent lines from three places: the relay tool's own reason, the file that was
         // not sent, and the interpreter's status. The status is spelled out as 1, unlike in the
         // rows with a host shell, because here the relay tool did run and refused.
         return {{{"Recvzip: node 9 is not on the network: ", "nothing queued"},
                  {"Can not send SMALL.ZIP: the relay tool failed to send SMALL.HDR to node 9."},
                  {"The command interpreter COMSPEC=",
                   "ended with exit status 1: Recvzip's own line above says why"}},
                 1};
       }},
      {"binkp with binkd not running", [](MistakeNode& n) { n.UseBinkp(); },
       [](const MistakeNode&) -> Fragments { return {}; }, SendSmall,
       [](const MistakeNode&) -> RunShows {
         // A queued file counts as sent: the exit status is 0 though no daemon is there to carry
         // it.
         return {{{"Recvzip: SMALL.HDR queued; binkd will send it at its next session with node "
                   "7"}},
                 0};
       }},
      {"binkd's inbound the NSV directory",
       [](MistakeNode& n) {
         n.words = {"--hook", n.WriteHookSettings(n.Dir() + "/NSV")};
       },
       [](const MistakeNode& n) -> Fragments {
         return {"problem: hook settings " + n.Dir() + "/hook.conf: INBOUND: ",
                 " is the NSV directory", "; fix: give binkd an inbound of its own"};
       },
       [](MistakeNode& n) {
         RunResult ran = n.Hook(n.Dir() + "/hook.conf");
         ran.out = ReadFile(n.Dir() + "/hook.log");
         return ran;
       },
       [](const MistakeNode& n) -> RunShows {
         return {{{"Recvzip: the inbound " + n.Dir() + "/NSV is the NSV directory ",
                   ": give binkd an inbound of its own", "nothing taken in"}},
                 1,
                 false};
       }},
      {"the hook's INBOUND not binkd's",
       [](MistakeNode& n) {
         MakeDirs(n.Dir() + "/BINKDIN");
         // The settings file comes first because the binkd configuration names it. The two then
         // disagree on purpose, binkd on BINKDIN and the hook on IN. The time of IN is set back
         // last, as writing into the directory would make it new again; 48 hours is well past the
         // 6 hours the hook's message speaks of.
         const std::string settings = n.WriteHookSettings(n.Dir() + "/IN");
         // Nothing has written to the hook's INBOUND for two days.
         std::filesystem::last_write_time(
             n.Dir() + "/IN",
             std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
         n.words = {"--binkd", n.WriteBinkdConfig(n.Dir() + "/BINKDIN", settings)};
       },
       [](const MistakeNode& n) -> Fragments {
         return {"problem: ", "binkd's inbound " + n.Dir() + "/BINKDIN is not the hook's INBOUND " +
                                  n.Dir() + "/IN"};
       },
       [](MistakeNode& n) {
         // Run under a process named binkd, since the expected message concerns a hook that binkd
         // started after a session with arrivals.
         RunResult ran = n.HookUnderBinkd(n.Dir() + "/hook.conf");
         ran.out = ReadFile(n.Dir() + "/hook.log");
         return ran;
       },
       [](const MistakeNode& n) -> RunShows {
         return {{{"parlowen-binkd-hook: binkd ran the hook after a session with arrivals, but "
                   "INBOUND " +
                   n.Dir() + "/IN has not changed for 6 hours: it is not binkd's inbound"}},
                 1,
                 false};
       }},
      {"the hook's settings without INBOUND",
       [](MistakeNode& n) {
         // The second argument names the setting to leave out of the file, so the settings are
         // otherwise those of a working hook.
         n.words = {"--hook", n.WriteHookSettings(n.Dir() + "/IN", {"INBOUND"})};
       },
       [](const MistakeNode& n) -> Fragments {
         return {"problem: hook settings " + n.Dir() +
                     "/hook.conf: no INBOUND: the hook stops before it runs -r",
                 "; fix: add INBOUND="};
       },
       [](MistakeNode& n) {
         RunResult ran = n.Hook(n.Dir() + "/hook.conf");
         // What binkd would lose (standard error) is in the hook's log too.
         ran.out = ReadFile(n.Dir() + "/hook.log");
         return ran;
       },
       [](const MistakeNode& n) -> RunShows {
         return {{{"parlowen-binkd-hook: " + n.Dir() +
                   "/hook.conf: no INBOUND setting (a line INBOUND=...)"}},
                 1,
                 false};
       }},
  };
  return mistakes;
}

// Takes every row through the same steps: make the mistake, run the check, run the program,
// compare both with the row. The comparisons are EXPECTs, so a row that fails one does not keep
// the later rows from being tried, and the trace names the row.
TEST(OperatorMistakes, TheCheckAndTheRunEachSayWhatIsWrong) {
  for (const OperatorMistake& mistake : Mistakes()) {
    SCOPED_TRACE(mistake.name);
    // A new node for each row, destroyed at the end of the pass, so that neither files, variables
    // nor a read-only mount carry over to the next mistake.
    MistakeNode node;
    mistake.make(node);

    // The check has to come before the run, which may change what it looks at: the row with LF
    // line ends repairs its configuration during the run.
    const RunResult check = node.Check();
    const Fragments checkLine = mistake.checkLine(node);
    // For a right set-up it is not enough that the check ends with 0: no line may start a problem
    // either. LineWith gives an empty string when no line holds the fragments.
    if (checkLine.empty()) {
      EXPECT_EQ(check.status, 0) << check.out << check.err;
      EXPECT_EQ(LineWith(check.out, {"problem: "}), "") << check.out;
    } else {
      EXPECT_EQ(check.status, 1) << check.out << check.err;
      EXPECT_NE(LineWith(check.out, checkLine), "") << check.out << check.err;
    }

    // Named and set only now, after make and the check, so that the log is about the run under
    // test. It lies in the network's root, outside the node's own directory, which some rows mount
    // over or search.
    const std::string log = node.net.Root() + "/parlowen.log";
    SetVar(node.options.env, "PARLOWEN_LOG", log);
    const RunResult run = mistake.run(node);
    const RunShows shows = mistake.shows(node);
    EXPECT_EQ(run.status, shows.status) << run.err << run.out;
    // The console is standard error; a hook's is its log, which the row puts in out.
    EXPECT_TRUE(HoldsLinesInOrder(run.err, shows.lines) || HoldsLinesInOrder(run.out, shows.lines))
        << run.err << run.out;
    // Each of the run's lines is in the log as well, and the log's own.
    for (const Fragments& line : shows.lines) {
      // An expected empty line has no fragments to look for, and line[0] in the failure message
      // would read past its end.
      if (!shows.logged || line.empty()) continue;
      EXPECT_NE(LineWith(ReadFile(log), line), "") << line[0] << "\n" << ReadFile(log);
    }
    for (const Fragments& line : shows.logOnly) {
      EXPECT_NE(LineWith(ReadFile(log), line), "") << line[0] << "\n" << ReadFile(log);
      // The historic screen must stay as it was: a cause that also turned up on standard error
      // would be a change to it, so its absence there is tested as well.
      EXPECT_EQ(LineWith(run.err, line), "") << "on the screen: " << line[0];
    }
  }
}

}  // namespace
