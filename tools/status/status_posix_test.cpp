// parlowen-status end to end: the built program run in a node's directory of a simulated
// network, in each state a node can be in. Every report is compared line for line, and then a
// receive run on the same day shows that the report told what -r does.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/resend_words.h"
#include "support/check_lines.h"
#include "support/network.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

// The numbers also stand as literals in the expected lines ("to node 7", "parlowen-resend 7",
// "parlowen-resend 1"), so a change here needs those lines changed with it.
constexpr int kSender = 1;
constexpr int kNode = 7;

// One part to lay down: the number becomes the extension through Ext and the size is in bytes. The
// bytes themselves are not chosen here; PutParts makes them.
struct PartFile {
  int number;
  long size;
};

// The number is padded to three digits, so 1 gives ".001" and 42 gives ".042". The callers pass
// part numbers from 0 to 99, well within the buffer.
std::string Ext(int n) {
  char ext[8];
  std::snprintf(ext, sizeof ext, ".%03d", n);
  return ext;
}

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// The report's lines before its section on the transfers this node sent, and that section.
std::vector<std::string> Lines(const std::string& text);
// The search string starts with the line end in front of the section. In "...last\n\nsent from" it
// matches the second line end, so the cut drops the empty separator line and keeps the line end of
// the last line before it. Without that empty line the last line would come back marked as having
// no line end, and the comparison would fail.
std::vector<std::string> BeforeSent(const std::string& text) {
  const size_t at = text.find("\nsent from this node: ");
  return Lines(at == std::string::npos ? text : text.substr(0, at));
}
// Steps over the matched line end, so the section starts with its own title, and runs to the end
// of the text. A report without the section gives an empty list, which equals no expected section.
std::vector<std::string> SentSection(const std::string& text) {
  const size_t at = text.find("\nsent from this node: ");
  return at == std::string::npos ? std::vector<std::string>{} : Lines(text.substr(at + 1));
}

// Empty lines are kept, since the report separates its entries with them. Text after the last line
// end is marked, so a report that stops in mid-line cannot pass: "a\n\nb" gives "a", "" and "b (no
// line end)". A carriage return would stay at the end of its line and also show up as a
// difference.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start) + " (no line end)");
  return lines;
}

// Every TEST_F gets a fixture of its own, and with it a new network of the two nodes, so no test
// sees files left by another. Within one test the files do carry over from one loop round to the
// next, and the loops either clear them or build on them. The helpers come in pairs: StatusAt
// makes the report, Parlowen does the run that the report foretells.
class Status : public ::testing::Test {
 protected:
  Status() {
    net_.AddNode(kSender);
    net_.AddNode(kNode);
  }

  // Runs the program as a user of that node would on the given date; the report needs no words, so
  // most calls leave them out. The date matters because steps fall due by the day.
  RunResult StatusAt(int node, const std::string& date,
                     const std::vector<std::string>& words = {}) {
    std::vector<std::string> argv = {BinDir() + "/parlowen-status"};
    argv.insert(argv.end(), words.begin(), words.end());
    RunOptions options = net_.OptionsFor(node);
    options.prefix = Faketime(date);
    // The namespace has to be named: inside a fixture a plain Run would find the member function
    // of that name in gtest's own Test class.
    return testsupport::Run(argv, options);
  }

  // The counterpart of StatusAt for the transfer program. Giving both the same date is what makes
  // a report comparable with the run after it.
  RunResult Parlowen(int node, const std::vector<std::string>& words, const std::string& date) {
    return net_.Parlowen(node, words, Faketime(date));
  }

  // The NSV directory as the node's relay configuration names it: the first word of line 4.
  std::string DosNsv(int node) const {
    // The configuration is read anew at each call, so a test that rewrites it gets the directory
    // from the text as it then stands.
    const std::string config = ReadFile(net_.NodeDir(node) + "/Recvzip.CFG");
    size_t start = 0;
    for (int line = 1; line < 4; ++line) start = config.find("\r\n", start) + 2;
    std::string word = config.substr(start, config.find_first_of(" \r\n", start) - start);
    if (word.empty() || word.back() != '\\') word += '\\';
    return word;
  }
  // The text with @NSV@ replaced by the node's NSV directory.
  std::string WithNsv(std::string text, int node) const {
    // Replaces the first mark alone, so an expected line may hold @NSV@ once at most; a line with
    // two would keep the second and never match. Text without the mark comes back as it was, which
    // lets the loops pass every line through here.
    const size_t at = text.find("@NSV@");
    if (at != std::string::npos) text.replace(at, 5, DosNsv(node));
    return text;
  }
  // The node's own directory in the form the report prints it: in capitals, with a backslash at
  // the end so that a file name can follow at once.
  std::string DosDir(int node) const { return Upper(DosPath(net_.NodeDir(node))) + "\\"; }

  // The report's first line and the empty line after it, then the lines.
  std::vector<std::string> Report(int node, const std::string& dayAndMonth,
                                  const std::vector<std::string>& lines) const {
    // Only the heading is filled in here. Marks of @NSV@ in the lines given stay as they are, so a
    // caller whose lines hold them must still run WithNsv over the result.
    std::vector<std::string> report = {
        "NSV directory " + DosNsv(node) + " (network 0) on " + dayAndMonth, ""};
    report.insert(report.end(), lines.begin(), lines.end());
    return report;
  }

  // A name ending in a slash makes a directory and its bytes are ignored; this is how a table row
  // puts a directory where a file is expected. It writes into the NSV directory of kNode alone, so
  // tests on the sender's side write their files directly.
  void PutInNsv(const std::string& name, const std::string& bytes) {
    if (!name.empty() && name.back() == '/') {
      MakeDirs(net_.NsvDir(kNode) + "/" + name);
    } else {
      WriteFile(net_.NsvDir(kNode) + "/" + name, bytes);
    }
  }
  // The seed is fixed, so a size settles the bytes: parts .000, .001 and .002 of REPORT.ZIP are
  // equal to one another, and a copy made with RandomBytes(30720, 3) matches the check of any of
  // them. kReportBytes is put together from the same calls; a different seed here would break each
  // case that compares with it or checks against it.
  void PutParts(const std::string& base, const std::vector<PartFile>& parts) {
    for (const PartFile& part : parts) {
      PutInNsv(base + Ext(part.number), RandomBytes(static_cast<size_t>(part.size), 3));
    }
  }

  Network net_;
};

// REPORT.ZIP of 100000 bytes: parts .000 to .002 of 30720 bytes and .003 of 7840.
const std::string kReportHeader = CrLf({"REPORT.ZIP", "100000"});
// The file that PutParts makes of those parts, and its header with check lines.
const std::string kReportBytes =
    RandomBytes(30720, 3) + RandomBytes(30720, 3) + RandomBytes(30720, 3) + RandomBytes(7840, 3);
// These strings are built from top to bottom as the program starts, so each must stand below those
// it uses: this header needs kReportBytes above it, and the CRC-32 cut out of it further down
// needs this header.
const std::string kCheckedReportHeader = RejoinHeaderBytes("REPORT.ZIP", kReportBytes);
// The command that sends the right copy of REPORT.ZIP's part .001 again.
const std::string kResendPart1 =
    "    parlowen-resend 7 REPORT.ZIP .001 --check " + Hex8(PlainCrc32(kReportBytes));
// A receive run killed during the join of REPORT.ZIP left this note in the lock file.
const std::string kJoinNote = "joining REPORT.ZIP 100000 -\r\n";
// The CRC-32 of the whole of REPORT.ZIP, as its header's third line gives it, and the memory of
// a join of it on 4 March.
const std::string kReportCrc =
    kCheckedReportHeader.substr(kCheckedReportHeader.find("CRC32 ") + 6, 8);
// The fields are month, day, size, CRC-32 and name, so "03 04" is 4 March and not 3 April. The
// second form has the transfer's identity between the CRC-32 and the name, for the case of a
// delivery whose header carries a TRANSFER line.
const std::string kReportJoined = "03 04 100000 " + kReportCrc + " REPORT.ZIP\r\n";
const std::string kReportJoinedWithIdentity =
    "03 04 100000 " + kReportCrc + " 20260304101500-00001F2A REPORT.ZIP\r\n";
// The report's last lines when the memory holds that join.
const std::vector<std::string> kOneRemembered = {
    "",
    "remembered: 1 file joined here, in @NSV@.parlowen-joined; -r removes a second copy of "
    "their transfers (delete a line to have one joined again)"};
// Takes its first list by value and returns it lengthened, so shared lists such as kOneRemembered
// are never changed and a table row can be written as one expression.
std::vector<std::string> Then(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}
// Three full parts make 92160 bytes, which leaves 7840 of the 100000 for the fourth. A test that
// wants a part missing or different leaves its constant out of the list.
const PartFile kPart0{0, 30720}, kPart1{1, 30720}, kPart2{2, 30720}, kPart3{3, 7840};

const std::vector<PartFile> kAllFour = {kPart0, kPart1, kPart2, kPart3};
// What the report and -r say when REPORT.ZIP's name is taken in NSV.
const std::string kNameTaken =
    "  not joined: REPORT.ZIP is already in @NSV@; -r leaves the parts until it is moved away";
const std::string kNameTakenSays = "REPORT.ZIP is already in @NSV@: move it away; the parts wait.";

// The line before the command that sends REPORT.ZIP's missing parts again.
const std::string kResendFrom =
    "  resend: unless they are on the way, the sender runs where REPORT.ZIP lies:";

// The report of REPORT.HDR with all four parts here, then the verdict on them.
std::vector<std::string> AllFourHere(const std::string& verdict) {
  // Puts the verdict straight after the list of parts. A case with lines after its verdict adds
  // them with Then; one whose verdict takes the place of the lists, such as a second copy, writes
  // its lines out in full.
  return {"REPORT.HDR: join REPORT.ZIP, 100000 bytes in 4 parts",
          "  parts here:    4 of 4: .000-.003", "  parts missing: none", verdict};
}

// One state of the NSV directory with three things to hold against it: the report, a line that -r
// prints, and what -r leaves behind. The last is chosen by two fields: a filled `after` decides
// first, then `joined`; with neither, -r must leave the list of names as it was.
struct ArrivalCase {
  const char* state;
  std::vector<std::pair<std::string, std::string>> files;  // name and bytes, in NSV; a name
                                                           // ending in / is a directory
  std::vector<PartFile> reportParts;                       // REPORT.0nn in NSV
  // Compared as a whole and in order, so a line too many fails just as a missing one does. The
  // heading is added by Report and @NSV@ is filled in by the loop.
  std::vector<std::string> report;                         // after the heading
  // Looked for on standard error with CR LF behind it, so it must reach the end of its line but
  // may leave out the beginning. It may hold @NSV@ once.
  std::string receiveSays;                                 // a line of the following -r
  // Stands for a clean join: REPORT.ZIP is then the one name listed in NSV and holds kReportBytes.
  // A join that leaves something else beside it has false here and gives the names in `after`.
  bool joined;                                             // -r then joins REPORT.ZIP
  // Names in the order in which ListDir gives them, since the lists are compared element by
  // element. The default lets a row end at `joined`.
  std::vector<std::string> after = {};  // when not empty: what -r leaves in NSV instead
};

// The report is a promise about the next -r, so each row is tested twice: first the report against
// its text, then a real run against the same state. A change to the wording or to the rules of
// either program has to be made in both halves of the row.
TEST_F(Status, EachStateOfAnArrivalAsTheNextReceiveRunMeetsIt) {
  // The part counts follow from 30720 bytes a part: 100000 bytes need 4 parts, 3072001 are one
  // byte more than 100 parts hold and are refused, and 0 bytes need none, so the header alone
  // makes the file. Rows with the same files but a header with or without check lines differ on
  // purpose: a stray beside a plain header stops the join, while a part beyond the count of a
  // checked header only waits aside.
  const std::vector<ArrivalCase> cases = {
      {"nothing there",
       {},
       {},
       {"nothing waiting"},
       "Checking For Recieved File(s)...NOT FOUND.",
       false},
      {"a part that came before its header",
       {},
       {kPart1},
       {"REPORT.HDR: not here, but 1 file REPORT.0?? of its name", "  parts here:    .001",
        "  waiting: -r joins them once the header comes; a stray stays until removed"},
       "Checking For Recieved File(s)...NOT FOUND.",
       false},
      {"a join waiting for two parts",
       {{"REPORT.HDR", kReportHeader}},
       {kPart0, kPart2},
       {"REPORT.HDR: join REPORT.ZIP, 100000 bytes in 4 parts",
        "  parts here:    2 of 4: .000, .002", "  parts missing: 2: .001, .003",
        "  waiting: -r joins it once every part is here", kResendFrom,
        "    parlowen-resend 7 REPORT.ZIP .001,.003"},
       "Waiting for parts of REPORT.ZIP: 2 of 4 here.",
       false},
      {"a header before any part",
       {{"REPORT.HDR", kReportHeader}},
       {},
       {"REPORT.HDR: join REPORT.ZIP, 100000 bytes in 4 parts", "  parts here:    0 of 4",
        "  parts missing: 4: .000-.003", "  waiting: -r joins it once every part is here",
        kResendFrom, "    parlowen-resend 7 REPORT.ZIP .000-.003"},
       "Waiting for parts of REPORT.ZIP: 0 of 4 here.",
       false},
      {"a complete join",
       {{"REPORT.HDR", kReportHeader}},
       kAllFour,
       AllFourHere("  complete: the next -r joins it into @NSV@REPORT.ZIP"),
       "File Name is REPORT.ZIP",
       true},
      {"a short part",
       {{"REPORT.HDR", kReportHeader}},
       {kPart0, {1, 100}, kPart2, kPart3},
       AllFourHere("  not complete: part REPORT.001 has 100 bytes, not 30720; -r does not join it"),
       "Part REPORT.001 has 100 bytes, not 30720: REPORT.ZIP is not joined.",
       false},
      {"a stray file among the parts",
       {{"REPORT.HDR", kReportHeader}, {"REPORT.0X1", "stray"}},
       kAllFour,
       AllFourHere("  not complete: 5 files REPORT.0?? for 4 parts; -r does not join it"),
       "Found 5 files REPORT.0?? for 4 parts: REPORT.ZIP is not joined.",
       false},
      {"the joined file already there",
       {{"REPORT.HDR", kReportHeader}, {"REPORT.ZIP", "an earlier file"}},
       kAllFour,
       AllFourHere(kNameTaken),
       kNameTakenSays,
       false},
      {"a directory under the joined file's name",
       {{"REPORT.HDR", kReportHeader}, {"REPORT.ZIP/", ""}},
       kAllFour,
       AllFourHere(kNameTaken),
       kNameTakenSays,
       false},
      {"a part with a twin in another letter case",
       {{"REPORT.HDR", kReportHeader}, {"report.001", std::string(30720, 't')}},
       kAllFour,
       AllFourHere("  not complete: part REPORT.001 has a twin in another letter case; -r does not "
                   "join it"),
       "Part REPORT.001 has a twin in another letter case: REPORT.ZIP is not joined.",
       false},
      {"a header not named after its file",
       {{"OTHER.HDR", kReportHeader}},
       kAllFour,
       {"OTHER.HDR: rejoin header left alone by -r",
        "  why: the header is not named after its file (its name line: \"REPORT.ZIP\")", "",
        "REPORT.HDR: not here, but 4 files REPORT.0?? of its name", "  parts here:    .000-.003",
        "  waiting: -r joins them once the header comes; a stray stays until removed"},
       "Header OTHER.HDR left alone: the header is not named after its file.",
       false},
      {"a size line that is not a number",
       {{"REPORT.HDR", CrLf({"REPORT.ZIP", "12a"})}},
       {kPart0},
       {"REPORT.HDR: rejoin header left alone by -r",
        "  why: its size line is not a number (its name line: \"REPORT.ZIP\")"},
       "Header REPORT.HDR left alone: its size line is not a number.",
       false},
      {"a staged header with a month that is not a number",
       {{"X.HDR", CrLf({"30k Part Transfer", "X.ZIP", "100", "0", "7", "March", "9"})}},
       {},
       {"X.HDR: staged header left alone by -r", "  why: its month line is not a number"},
       "Staged header X.HDR left alone: its month line is not a number.",
       false},
      {"a header naming a directory and no plain name",
       {{"EVIL.HDR", CrLf({"C:\\AUTO EXEC.BAT", "10"})}},
       {},
       {"EVIL.HDR: rejoin header left alone by -r",
        "  why: the file name is not a plain DOS name (its name line: \"C:\\AUTO EXEC.BAT\")"},
       "Header EVIL.HDR left alone: the file name is not a plain DOS name.",
       false},
      {"a name that would drive the terminal",
       {{"TERM.HDR", CrLf({"A\x1b[2J.TXT", "10"})}},
       {},
       {"TERM.HDR: rejoin header left alone by -r",
        "  why: the file name is not a plain DOS name (its name line: \"A?[2J.TXT\")"},
       "Header TERM.HDR left alone: the file name is not a plain DOS name.",
       false},
      {"a size beyond 100 parts",
       {{"HUGE.HDR", CrLf({"HUGE.TXT", "3072001"})}},
       {},
       {"HUGE.HDR: rejoin header left alone by -r",
        "  why: HUGE.TXT cannot be joined: a size of 3072001 bytes is not 1 to 100 parts"},
       "HUGE.TXT cannot be joined: a size of 3072001 bytes is not 1 to 100 parts.",
       false},
      {"a join whose parts all match their checks",
       {{"REPORT.HDR", kCheckedReportHeader}},
       kAllFour,
       AllFourHere("  complete: the next -r joins it into @NSV@REPORT.ZIP"),
       "File Name is REPORT.ZIP",
       true},
      {"a part that does not match its check",
       {{"REPORT.HDR", kCheckedReportHeader}, {"REPORT.001", RandomBytes(30720, 4)}},
       {kPart0, kPart2, kPart3},
       {"REPORT.HDR: join REPORT.ZIP, 100000 bytes in 4 parts",
        "  parts here:    4 of 4: .000-.003", "  parts missing: none",
        "  not matching its check: part REPORT.001; -r sets it aside as @NSV@REPORT.001.BAD and "
        "waits for the right copy",
        kResendFrom, kResendPart1},
       "Part REPORT.001 does not match its check: set aside as @NSV@REPORT.001.BAD; REPORT.ZIP "
       "waits for the right copy.",
       false,
       {"REPORT.000", "REPORT.001.BAD", "REPORT.002", "REPORT.003", "REPORT.HDR"}},
      {"a part the same as one set aside",
       {{"REPORT.HDR", kCheckedReportHeader},
        {"REPORT.001", RandomBytes(30720, 4)},
        {"REPORT.001.BAD", RandomBytes(30720, 4)}},
       {kPart0, kPart2, kPart3},
       {"REPORT.HDR: join REPORT.ZIP, 100000 bytes in 4 parts",
        "  parts here:    4 of 4: .000-.003", "  parts missing: none",
        "  not matching its check: part REPORT.001, the same bytes as @NSV@REPORT.001.BAD; -r "
        "deletes it and waits for the right copy",
        kResendFrom, kResendPart1, "",
        "REPORT.001.BAD: set aside by -r, a copy of part REPORT.001 that did not match its check; "
        "-r takes it back only for a header it matches"},
       "Part REPORT.001 does not match its check, as the copy set aside as @NSV@REPORT.001.BAD: "
       "deleted; REPORT.ZIP waits for the right copy.",
       false,
       {"REPORT.000", "REPORT.001.BAD", "REPORT.002", "REPORT.003", "REPORT.HDR"}},
      {"a set-aside copy beside a complete join",
       {{"REPORT.HDR", kCheckedReportHeader}, {"REPORT.001.BAD", "an earlier stray"}},
       kAllFour,
       {"REPORT.HDR: join REPORT.ZIP, 100000 bytes in 4 parts",
        "  parts here:    4 of 4: .000-.003", "  parts missing: none",
        "  complete: the next -r joins it into @NSV@REPORT.ZIP", "",
        "REPORT.001.BAD: set aside by -r, a copy of part REPORT.001 that did not match its check; "
        "-r takes it back only for a header it matches"},
       "File Name is REPORT.ZIP",
       false,
       {"REPORT.001.BAD", "REPORT.ZIP"}},
      {"a part beyond the count of a header with checks",
       {{"REPORT.HDR", kCheckedReportHeader}, {"REPORT.004", "another transfer's part"}},
       kAllFour,
       Then(AllFourHere("  complete: the next -r joins it into @NSV@REPORT.ZIP"),
            {"  not its own: part REPORT.004, beyond its 4 parts; -r has it wait as "
             "@NSV@REPORT.004.WAIT while it joins, and puts it back after"}),
       "Part REPORT.004 is not one of the 4 parts of REPORT.ZIP: it waits as @NSV@REPORT.004.WAIT "
       "while that is joined.",
       false,
       {"REPORT.004", "REPORT.ZIP"}},
      {"a copy set aside earlier that matches the missing part",
       {{"REPORT.HDR", kCheckedReportHeader}, {"REPORT.001.BAD2", RandomBytes(30720, 3)}},
       {kPart0, kPart2, kPart3},
       {"REPORT.HDR: join REPORT.ZIP, 100000 bytes in 4 parts",
        "  parts here:    3 of 4: .000, .002-.003", "  parts missing: 1: .001",
        "  set aside earlier: @NSV@REPORT.001.BAD2 matches the check of part REPORT.001; -r takes "
        "it back",
        "",
        "REPORT.001.BAD2: set aside by -r, a copy of part REPORT.001 that did not match its check; "
        "-r takes it back only for a header it matches"},
       "Part REPORT.001 set aside as @NSV@REPORT.001.BAD2 matches its check: taken back for "
       "REPORT.ZIP.",
       false,
       {"REPORT.000", "REPORT.001", "REPORT.002", "REPORT.003", "REPORT.HDR"}},
      {"a waiting part whose join was stopped after its header went",
       {{"REPORT.002.WAIT", "another transfer's part"}, {".parlowen-lock", kJoinNote}},
       {},
       {"REPORT.002.WAIT: a part REPORT.002 beyond the parts of a file joined here, waiting "
        "for its own header; the next -r puts it back as REPORT.002, finishing the stopped join"},
       "Part REPORT.002, waiting as @NSV@REPORT.002.WAIT, is put back: no header of its name is "
       "here.",
       false,
       {"REPORT.002"}},
      {"a second delivery of a transfer with an identity, beside a part not its own",
       {{"REPORT.HDR", kCheckedReportHeader + "TRANSFER 20260304101500-00001F2A\r\n"},
        {".parlowen-joined", kReportJoinedWithIdentity},
        {"REPORT.001", "another transfer's part"}},
       {kPart0},
       Then({"REPORT.HDR: join REPORT.ZIP, 100000 bytes in 4 parts",
             "  second delivery: transfer 20260304101500-00001F2A of REPORT.ZIP was joined here on "
             "4 March; the next -r removes its header and its 1 part here",
             "  not its own: 1 part of its name here that does not match its checks; -r leaves "
             "them"},
            kOneRemembered),
       "REPORT.ZIP was joined here on 4 March from the same bytes (CRC-32 " + kReportCrc +
           "): this second copy of its transfer is removed.",
       false,
       {"REPORT.001"}},
      {"check lines that are damaged",
       {{"REPORT.HDR", CrLf({"REPORT.ZIP", "100000", "CRC32 1A2B3C4"})}},
       kAllFour,
       {"REPORT.HDR: rejoin header left alone by -r",
        "  why: its check lines are damaged (its name line: \"REPORT.ZIP\")"},
       "Header REPORT.HDR left alone: its check lines are damaged.",
       false},
      {"an empty file",
       {{"ZERO.HDR", CrLf({"ZERO.TXT", "0"})}},
       {},
       {"ZERO.HDR: make ZERO.TXT, 0 bytes (no parts)",
        "  complete: the next -r makes the empty file @NSV@ZERO.TXT and deletes the header"},
       "File Name is ZERO.TXT",
       false,
       {"ZERO.TXT"}},
      {"an empty file whose name is taken",
       {{"ZERO.HDR", CrLf({"ZERO.TXT", "0"})}, {"ZERO.TXT", "the operator's"}},
       {},
       {"ZERO.HDR: make ZERO.TXT, 0 bytes (no parts)",
        "  not made: ZERO.TXT is already in @NSV@; -r leaves the header until it is moved away"},
       "ZERO.TXT is already in @NSV@: move it away; the parts wait.",
       false},
      {"a join that a killed run finished",
       {{"REPORT.HDR", kReportHeader}, {"REPORT.ZIP", kReportBytes}, {".parlowen-lock", kJoinNote}},
       kAllFour,
       {"REPORT.HDR: join REPORT.ZIP, 100000 bytes in 4 parts",
        "  interrupted: a run was stopped after it had joined @NSV@REPORT.ZIP; the next -r "
        "deletes the parts and the header"},
       "File Name is REPORT.ZIP",
       true},
      {"a join that a killed run left part-made",
       {{"REPORT.HDR", kReportHeader},
        {"REPORT.ZIP", kReportBytes.substr(0, 5000)},
        {".parlowen-lock", kJoinNote}},
       kAllFour,
       {"REPORT.HDR: join REPORT.ZIP, 100000 bytes in 4 parts",
        "  interrupted: a run was stopped while joining; the next -r first deletes the part-made "
        "@NSV@REPORT.ZIP",
        "  parts here:    4 of 4: .000-.003", "  parts missing: none",
        "  complete: the next -r joins it into @NSV@REPORT.ZIP"},
       "File Name is REPORT.ZIP",
       true},
      {"a directory in the lock file's place",
       {{"REPORT.HDR", kReportHeader}, {".parlowen-lock/", ""}},
       kAllFour,
       {"-r refuses to run: its lock file @NSV@.parlowen-lock is not an ordinary file (a link or "
        "a directory is in its place); remove it",
        "", "REPORT.HDR: join REPORT.ZIP, 100000 bytes in 4 parts",
        "  parts here:    4 of 4: .000-.003", "  parts missing: none",
        "  complete: the next -r joins it into @NSV@REPORT.ZIP"},
       "The lock file @NSV@.parlowen-lock is not an ordinary file (a link or a directory is in its "
       "place): remove it; nothing was done.",
       false},
      {"a second copy of a transfer joined here, the joined file still there",
       {{"REPORT.HDR", kCheckedReportHeader},
        {".parlowen-joined", kReportJoined},
        {"REPORT.ZIP", "the file joined on 4 March"}},
       kAllFour,
       Then({"REPORT.HDR: join REPORT.ZIP, 100000 bytes in 4 parts",
             "  second copy: REPORT.ZIP was joined here on 4 March from the same bytes (CRC-32 " +
                 kReportCrc + "); the next -r removes this copy's parts and header"},
            kOneRemembered),
       "REPORT.ZIP was joined here on 4 March from the same bytes (CRC-32 " + kReportCrc +
           "): this second copy of its transfer is removed.",
       false,
       {"REPORT.ZIP"}},
      {"a second copy of a transfer joined here, waiting for two parts",
       {{"REPORT.HDR", kCheckedReportHeader}, {".parlowen-joined", kReportJoined}},
       {kPart0, kPart2},
       Then({"REPORT.HDR: join REPORT.ZIP, 100000 bytes in 4 parts",
             "  parts here:    2 of 4: .000, .002", "  parts missing: 2: .001, .003",
             "  waiting: a second copy of the transfer of REPORT.ZIP joined here on 4 March; -r "
             "removes it once every part is here"},
            kOneRemembered),
       "Waiting for parts of REPORT.ZIP: 2 of 4 here.",
       false},
      {"a header of the name and size of a file joined here, without checks",
       {{"REPORT.HDR", kReportHeader}, {".parlowen-joined", kReportJoined}},
       kAllFour,
       Then(AllFourHere("  complete: the next -r joins it into @NSV@REPORT.ZIP"), kOneRemembered),
       "File Name is REPORT.ZIP",
       true},
      {"the memory alone",
       {{".parlowen-joined", kReportJoined}},
       {},
       Then({"nothing waiting"}, kOneRemembered),
       "Checking For Recieved File(s)...NOT FOUND.",
       false},
      {"a staged header from elsewhere",
       {{"X.HDR", CrLf({"30k Part Transfer", "X.ZIP", "100", "0", "7;X", "3", "9"})}},
       {},
       {"X.HDR: staged header left alone by -r",
        "  why: the node is not 1 to 6 letters and digits"},
       "Staged header X.HDR left alone: the node is not 1 to 6 letters and digits.",
       false},
  };
  for (const ArrivalCase& c : cases) {
    SCOPED_TRACE(c.state);
    // Everything goes, the lock file and the memory of joins included; a memory left by an earlier
    // row would turn a later row's join into a second copy.
    std::filesystem::remove_all(net_.NsvDir(kNode));
    MakeDirs(net_.NsvDir(kNode));
    // The files go in before the parts, so a part of the same name would overwrite a file given by
    // the row. That is why rows with their own REPORT.001 leave kPart1 out of their parts.
    for (const auto& [name, bytes] : c.files) PutInNsv(name, bytes);
    PutParts("REPORT", c.reportParts);
    std::vector<std::string> expected = Report(kNode, "10 March", c.report);
    for (std::string& line : expected) line = WithNsv(line, kNode);

    // Covers the whole network and not just the NSV directory, so a file written into the node's
    // own directory or at another node would be noticed as well.
    const auto before = Snapshot(net_.Root());
    RunResult status = StatusAt(kNode, "2026-03-10");
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(Lines(status.out), expected) << status.out;
    EXPECT_EQ(status.err, "");
    EXPECT_TRUE(Snapshot(net_.Root()) == before) << "the status changed a file";

    // Taken after the report and before the receive run, as the measure for rows in which -r must
    // leave everything in place.
    const std::vector<std::string> arrived = ListDir(net_.NsvDir(kNode));
    // The same day as the report. The exit status is not compared, since the rows range from a
    // finished join to a refusal to run; the printed line and the directory decide.
    RunResult receive = Parlowen(kNode, {"-r"}, "2026-03-10");
    EXPECT_TRUE(Contains(receive.err, WithNsv(c.receiveSays, kNode) + "\r\n")) << receive.err;
    // This has to be asked before `joined`: rows such as the join beside a set-aside copy do end
    // in REPORT.ZIP, but with another name next to it.
    if (!c.after.empty()) {
      EXPECT_EQ(ListDir(net_.NsvDir(kNode)), c.after) << receive.err;
    } else if (c.joined) {
      EXPECT_EQ(ListDir(net_.NsvDir(kNode)), std::vector<std::string>{"REPORT.ZIP"}) << receive.err;
      // Compared inside EXPECT_TRUE so that a mismatch does not print 100000 bytes twice.
      EXPECT_TRUE(ReadFile(net_.NsvDir(kNode) + "/REPORT.ZIP") == kReportBytes);
    } else {
      // Compares names alone, which is enough to show that nothing was joined, set aside, renamed
      // or deleted.
      EXPECT_EQ(ListDir(net_.NsvDir(kNode)), arrived) << "-r touched a file left alone";
    }
  }
}

// A rejoin header of its own name that a stopped send left in the current directory is named,
// and a new send of the file is refused while it is there; a file of another kind under a
// header's name, or the rejoin header of a staged transfer still under way, is not named.
TEST_F(Status, ARejoinHeaderAStoppedSendLeftHere) {
  // Three headers lie in the current directory and one of them is to be named. REPORT.HDR holds
  // the name and size of the file beside it; NOTES.HDR holds the name OTHER.TXT, which is not its
  // own; PLAN.HDR is a proper rejoin header, but a staged header for PLAN.TXT lies in NSV under
  // the same name.
  const std::string here = net_.NodeDir(kNode);
  WriteFile(here + "/REPORT.ZIP", RandomBytes(40000, 5));
  WriteFile(here + "/REPORT.HDR", CrLf({"REPORT.ZIP", "40000"}));
  WriteFile(here + "/NOTES.HDR", CrLf({"OTHER.TXT", "5"}));
  WriteFile(here + "/PLAN.HDR", CrLf({"PLAN.TXT", "5"}));
  PutInNsv("PLAN.HDR", CrLf({"30k Part Transfer", "PLAN.TXT", "5", "1", "1", "3", "9"}));
  RunResult status = StatusAt(kNode, "2026-03-11");
  ASSERT_EQ(status.status, 0) << status.err;
  const std::vector<std::string> named = {
      "", "REPORT.HDR: the rejoin header of REPORT.ZIP, 40000 bytes, in the current directory",
      "  left by a send or a last step that was stopped: nothing sends it; the same -s run again "
      "clears it, any other -s or -p of the file refuses it; delete it"};
  // The three lines must follow one another directly, the empty one included. The whole report is
  // not compared, since it also has an entry for the staged header PLAN.HDR in NSV.
  const std::vector<std::string> lines = Lines(status.out);
  EXPECT_NE(std::search(lines.begin(), lines.end(), named.begin(), named.end()), lines.end())
      << status.out;
  EXPECT_FALSE(Contains(status.out, "NOTES.HDR")) << status.out;
  // Looks for the wording of this one entry and not just for PLAN.HDR, which the report may well
  // name as a staged header.
  EXPECT_FALSE(Contains(status.out, "PLAN.HDR: the rejoin header")) << status.out;
  EXPECT_FALSE(Contains(status.out, "nothing waiting")) << status.out;
  // Bears out the last words of the entry: with the header still there, a send of the file to node
  // 1 is turned away and says what is in its way.
  RunResult send = Parlowen(kNode, {"-s", "1", "REPORT.ZIP"}, "2026-03-11");
  EXPECT_TRUE(Contains(send.err, "REPORT.HDR of the current directory is in the way")) << send.err;
}

// A staged transfer of three parts, day by day: the report's "due today" is exactly the day on
// which the receive run takes a step.
TEST_F(Status, AStagedTransferDueAndNotDueDayByDay) {
  // 70000 bytes are two full parts, 61440 bytes, and a third of 8560. With the rejoin header that
  // makes four steps, which at one a day after the set-up on 10 March fall on 11, 12, 13 and 14
  // March.
  WriteFile(net_.NodeDir(kSender) + "/REPORT.ZIP", RandomBytes(70000, 5));
  RunResult setUp = Parlowen(kSender, {"-p", "7", "REPORT.ZIP"}, "2026-03-10");
  // A set-up that worked ends with status 1 and not 0; the other tests that run -p expect the
  // same.
  ASSERT_EQ(setUp.status, 1) << setUp.err << setUp.out;
  const std::string part = "  next: part ";
  const std::string dir = DosDir(kSender);
  const std::string notDue =
      "  not due today: its last step was taken today; a -r on a later day takes the next";
  const std::string title =
      "REPORT.HDR: staged transfer of REPORT.ZIP to node 7, 70000 bytes in 3 parts";
  // One report and the receive run after it. The rows form a chain: nothing is reset between them,
  // so each starts from what the -r of the row before left, and a row cannot be moved or taken out
  // alone.
  struct Day {
    const char* date;
    std::vector<std::string> report;  // after the heading; empty: nothing waiting
    bool stepTaken;                   // the receive run after the report sends something
    // True just for the day after the last step. On 14 March itself the report is made before the
    // run that sends the header, so it still says queued.
    bool headerSent = false;          // the transfer's rejoin header has gone out
  };
  // Every line of the report gives the same end: the day of the rejoin header, 14 March.
  auto ends = [](int steps) {
    // The date stays while the count of steps falls, because a step is taken on each day that one
    // is due. On 13 March two are left, part 3 that same day and the header on the next, which
    // again gives the 14th.
    return "  ends: the rejoin header on 14 March 2026 at the soonest (" + std::to_string(steps) +
           " step(s) left, one a day)";
  };
  // The 10th and the second row of the 11th show the rule of one step a day from both sides: on
  // the day of the set-up, and once the day's step is taken, the report says not due and -r must
  // send nothing.
  const std::vector<Day> days = {
      {"2026-03-10",
       {title, part + "1 of 3, " + dir + "REPORT.000", "  last step: 10 March (the set-up)",
        ends(4), notDue},
       false},
      {"2026-03-11",
       {title, part + "1 of 3, " + dir + "REPORT.000", "  last step: 10 March (the set-up)",
        ends(4), "  due today: the next -r sends part 1"},
       true},
      {"2026-03-11",
       {title, part + "2 of 3, " + dir + "REPORT.001", "  last step: 11 March", ends(3), notDue},
       false},
      {"2026-03-12",
       {title, part + "2 of 3, " + dir + "REPORT.001", "  last step: 11 March", ends(3),
        "  due today: the next -r sends part 2"},
       true},
      {"2026-03-13",
       {title, part + "3 of 3, " + dir + "REPORT.002", "  last step: 12 March", ends(2),
        "  due today: the next -r sends part 3"},
       true},
      {"2026-03-14",
       {title, "  next: the rejoin header (all 3 parts sent)", "  last step: 13 March", ends(1),
        "  due today: the next -r sends the rejoin header and ends the transfer"},
       true},
      {"2026-03-15", {"nothing waiting"}, false, true},
  };
  // The record of what this node sent: the transfer is queued until its last step sends the
  // rejoin header, and then waits for word from the node.
  const std::string identity =
      testsupport::SplitIdentity(ReadFile(net_.NodeDir(kSender) + "/REPORT.STG")).identity;
  // The identity is made by the set-up and cannot be written into the expected text beforehand, so
  // it is read from the record. Were it empty, the expected line would read "(transfer , 3 parts)"
  // and the fault would show far from its cause.
  ASSERT_FALSE(identity.empty());
  const std::string sentAs =
      "  " + dir + "REPORT.ZIP to node 7 (transfer " + identity + ", 3 parts): ";
  for (const Day& day : days) {
    SCOPED_TRACE(day.date);
    // Takes the day from the ninth character on and passes it through a number, so "2026-03-11"
    // gives "11 March" and a day such as "05" would lose its zero, as in the report's heading.
    const std::string dayAndMonth =
        std::to_string(std::stoi(std::string(day.date).substr(8))) + " March";
    const auto before = Snapshot(net_.Root());
    RunResult status = StatusAt(kSender, day.date);
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(BeforeSent(status.out), Report(kSender, dayAndMonth, day.report)) << status.out;
    // Compared apart from the rest because it changes by another rule: it says queued through
    // every step and turns to "no word" once the rejoin header has gone, while the entry above it
    // changes from step to step.
    EXPECT_EQ(SentSection(status.out),
              (std::vector<std::string>{
                  "sent from this node: 1 transfer, in " + DosNsv(kSender) + ".parlowen-sent",
                  sentAs + (day.headerSent ? "no word since 14 March 2026"
                                           : "queued: a staged transfer under way, set up on "
                                             "10 March 2026")}))
        << status.out;
    EXPECT_TRUE(Snapshot(net_.Root()) == before) << "the status changed a file";

    RunResult receive = Parlowen(kSender, {"-r"}, day.date);
    EXPECT_EQ(receive.status, 0) << receive.err << receive.out;
    // The message names a 30k segment for the last step too, although that step sends just the
    // rejoin header; so the row of 14 March expects it like the others. A day without a step still
    // ends with status 0.
    EXPECT_EQ(Contains(receive.err, "Sending Next 30k Segment to Node:-> 7"), day.stepTaken)
        << receive.err;
  }
}

// One receive run moves one staged transfer and ends its scan at the next staged header: the
// report says which headers the next run does not reach, and a part not beside its file.
TEST_F(Status, TheHeadersANextRunDoesNotReach) {
  net_.AddNode(3);  // recvzip.exe queues only for a node the network knows
  // Each file is 40000 bytes, that is 30720 and 9280: two parts and the header, three steps, hence
  // 13 March as the end of both. The second transfer shows what the report says of a header at
  // which the scan stops.
  for (const char* name : {"A.ZIP", "B.ZIP"}) {
    WriteFile(net_.NodeDir(kSender) + "/" + name, RandomBytes(40000, 8));
    RunResult setUp = Parlowen(kSender, {"-p", "3", name}, "2026-03-10");
    ASSERT_EQ(setUp.status, 1) << setUp.err << setUp.out;
  }
  // Taken away after the set-up, so that the staged header of B.ZIP is in order and just its next
  // part is missing from the current directory.
  std::filesystem::remove(net_.NodeDir(kSender) + "/B.000");
  // A join waiting behind both staged headers. The node reading the report is the receiver of this
  // file, so the command in its entry names node 1.
  WriteFile(net_.NsvDir(kSender) + "/C.HDR", CrLf({"C.TXT", "5"}));
  const std::string dir = DosDir(kSender);

  RunResult status = StatusAt(kSender, "2026-03-11");
  EXPECT_EQ(status.status, 0) << status.err;
  // Both staged transfers have a step outstanding, but just A.ZIP says due today. The entry of
  // B.HDR gives the reason for its wait, and C.HDR keeps its usual lines and adds the header at
  // which the scan ends.
  EXPECT_EQ(
      BeforeSent(status.out),
      Report(
          kSender, "11 March",
          {"A.HDR: staged transfer of A.ZIP to node 3, 40000 bytes in 2 parts",
           "  next: part 1 of 2, " + dir + "A.000", "  last step: 10 March (the set-up)",
           "  ends: the rejoin header on 13 March 2026 at the soonest (3 step(s) left, one a day)",
           "  due today: the next -r sends part 1", "",
           "B.HDR: staged transfer of B.ZIP to node 3, 40000 bytes in 2 parts",
           "  next: part 1 of 2, " + dir +
               "B.000 (not found here: -r must run in the directory of the staged file)",
           "  last step: 10 March (the set-up)",
           "  ends: the rejoin header on 13 March 2026 at the soonest (3 step(s) left, one a day)",
           "  waits: the next -r takes the step of A.ZIP and ends its scan here; this header "
           "and those after it wait for a later run",
           "", "C.HDR: join C.TXT, 5 bytes in 1 part", "  parts here:    0 of 1",
           "  parts missing: 1: .000", "  waiting: -r joins it once every part is here",
           "  resend: unless they are on the way, the sender runs where C.TXT lies:",
           "    parlowen-resend 1 C.TXT .000",
           "  the next -r does not reach it: its scan ends at B.HDR"}))
      << status.out;

  // Kept to show that the run changes no byte of B.HDR. Together with A.000 being gone and C.TXT
  // not being mentioned, this shows where the scan went and where it ended.
  const std::string bHeader = ReadFile(net_.NsvDir(kSender) + "/B.HDR");
  RunResult receive = Parlowen(kSender, {"-r"}, "2026-03-11");
  EXPECT_EQ(receive.status, 0) << receive.err << receive.out;
  EXPECT_FALSE(Exists(net_.NodeDir(kSender) + "/A.000")) << receive.err;
  EXPECT_EQ(ReadFile(net_.NsvDir(kSender) + "/B.HDR"), bHeader) << receive.err;
  EXPECT_FALSE(Contains(receive.err, "C.TXT")) << receive.err;
}

// A list of parts too long for one line goes on over the next lines, whole.
TEST_F(Status, ALongListOfPartsIsShownWhole) {
  // 3072000 bytes are exactly 100 parts, the most a header may ask for. Every second part is put
  // in place, so no two neighbours fall together into a range such as .000-.003 and both lists
  // come out at their longest.
  PutInNsv("BIG.HDR", CrLf({"BIG.DAT", "3072000"}));
  std::string here;
  std::string missing;
  for (int n = 0; n < 100; ++n) {
    // Even numbers go to the list of parts here and odd ones to the missing, 50 each; the same
    // lists serve as the expected text further down.
    std::string& list = n % 2 == 0 ? here : missing;
    list += (list.empty() ? "" : ", ") + Ext(n);
    if (n % 2 == 0) PutParts("BIG", {{n, 30720}});
  }
  RunResult status = StatusAt(kNode, "2026-03-10");
  EXPECT_EQ(status.status, 0) << status.err;
  std::vector<std::string> lines = Lines(status.out);
  std::string shown;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 78u) << line;
    shown += line + "\n";
  }
  // The lists with their line breaks taken out.
  std::string joined;
  for (size_t i = 0; i < shown.size(); ++i) {
    // A line end followed by 19 spaces marks a continued list. It becomes one space, which
    // restores the ", " between two parts; the step of 19 and the loop's own increment together
    // pass the line end and the indent. At the very last line end the compare starts at the end of
    // the text, which is allowed and finds no match.
    if (shown[i] == '\n' && shown.compare(i + 1, 19, std::string(19, ' ')) == 0) {
      joined += ' ';
      i += 19;
    } else {
      joined += shown[i];
    }
  }
  // The line end in the text looked for makes sure that the list stops after its last part.
  EXPECT_TRUE(Contains(joined, "  parts here:    50 of 100: " + here + "\n")) << shown;
  EXPECT_TRUE(Contains(joined, "  parts missing: 50: " + missing + "\n")) << shown;
  // The resend goes as several commands, each within the line, that together name exactly the
  // missing parts, as parlowen-resend reads them.
  std::vector<bool> named(100, false);
  int commands = 0;
  for (const std::string& line : lines) {
    // True for every line that does not begin with the command, since rfind with position 0 can
    // match at the start alone.
    if (line.rfind("    parlowen-resend 7 BIG.DAT ", 0) != 0) continue;
    ++commands;
    const std::string word = line.substr(std::string("    parlowen-resend 7 BIG.DAT ").size());
    PartSet parts;
    // Reads the word with the parser from common/resend_words.h, so a list that looks right but
    // that the command would not accept fails here. A failure ends the test, as `parts` would then
    // mean nothing.
    ASSERT_TRUE(ReadPartsWord(word.c_str(), parts)) << line;
    for (int n = 0; n < 100; ++n) {
      if (!parts.Wanted[n]) continue;
      // Naming a part twice would send it twice; the final check on `named` could not tell that
      // from once.
      EXPECT_FALSE(named[n]) << "part " << n << " named twice";
      named[n] = true;
    }
  }
  // One command cannot hold them all: the beginning takes 30 of the 78 characters, the 48 left
  // hold 9 parts of 4 characters with commas between, and 50 parts therefore need at least 6
  // commands.
  EXPECT_GT(commands, 1) << shown;
  for (int n = 0; n < 100; ++n) EXPECT_EQ(named[n], n % 2 == 1) << "part " << n;
}

// The command names the file's CRC-32 when the header carries check lines, and this node's
// number as line 1 of its relay configuration gives it.
TEST_F(Status, TheCommandThatSendsTheMissingPartsAgain) {
  const std::string file = RandomBytes(100000, 9);
  std::vector<std::string> checked = {"REPORT.ZIP", "100000"};
  for (const std::string& line : CheckLineList(file)) checked.push_back(line);
  // Read once before the loop, because the rows overwrite the file and each must start from the
  // original text.
  const std::string config = ReadFile(net_.NodeDir(kNode) + "/Recvzip.CFG");
  struct Case {
    const char* what;
    std::string header;
    std::string line1;  // in place of line 1 of the node's configuration; empty: as it is
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a header with check lines",
       CrLf(checked),
       "",
       {kResendFrom,
        "    parlowen-resend 7 REPORT.ZIP .001,.003 --check " + Hex8(PlainCrc32(file))}},
      {"a configuration without this node's number",
       kReportHeader,
       "none",
       {kResendFrom, "    parlowen-resend NODE REPORT.ZIP .001,.003",
        "  (NODE: this node's number; line 1 of the relay configuration holds none)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(net_.NodeDir(kNode) + "/Recvzip.CFG",
              c.line1.empty() ? config : c.line1 + config.substr(config.find("\r\n")));
    std::filesystem::remove_all(net_.NsvDir(kNode));
    MakeDirs(net_.NsvDir(kNode));
    PutInNsv("REPORT.HDR", c.header);
    // The parts are cut from the file itself so that they match the check lines of the first row;
    // the third starts at byte 61440. Parts from PutParts would come from another seed and be
    // reported as not matching.
    PutInNsv("REPORT.000", file.substr(0, 30720));
    PutInNsv("REPORT.002", file.substr(2 * 30720, 30720));
    RunResult status = StatusAt(kNode, "2026-03-10");
    EXPECT_EQ(status.status, 0) << status.err;
    std::vector<std::string> expected =
        Report(kNode, "10 March",
               {"REPORT.HDR: join REPORT.ZIP, 100000 bytes in 4 parts",
                "  parts here:    2 of 4: .000, .002", "  parts missing: 2: .001, .003",
                "  waiting: -r joins it once every part is here"});
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(Lines(status.out), expected) << status.out;
  }
}

// The status opens every file for reading only and takes no lock: no file is created, written,
// renamed, removed or locked, even with a join complete and a staged step due.
TEST_F(Status, OpensForReadingOnlyAndLocksNothing) {
  // The staged transfer gives the report a step that is due, since it is set up on 10 March and
  // the status runs on the 11th. With the complete join and the failing part below, the program
  // has a reason to read files of many kinds.
  WriteFile(net_.NodeDir(kNode) + "/MAP.GIF", RandomBytes(40000, 2));
  RunResult setUp = Parlowen(kNode, {"-p", "1", "MAP.GIF"}, "2026-03-10");
  ASSERT_EQ(setUp.status, 1) << setUp.err;
  PutInNsv("REPORT.HDR", kReportHeader);
  PutParts("REPORT", {kPart0, kPart1, kPart2, kPart3});
  // A header whose parts are checked, one of them failing, and a killed run's note to read.
  const std::string checked = RandomBytes(40000, 6);
  PutInNsv("CHK.HDR", RejoinHeaderBytes("CHK.ZIP", checked));
  PutInNsv("CHK.000", checked.substr(0, 30720));
  // The size is the right one, 40000 less 30720, and the bytes are wrong. So the part passes the
  // size test and must be read through before the report can say that it does not match.
  PutInNsv("CHK.001", RandomBytes(9280, 7));
  PutInNsv(".parlowen-lock", "joining GONE.ZIP 5 -\r\n");
  const std::string log = net_.Root() + "/strace.log";
  // With -f the calls of child processes are recorded too. The log holds the traced program's
  // calls and not those by which strace writes it, so its place inside the network does not
  // disturb the result.
  std::vector<std::string> argv = {
      "strace",
      "-f",
      "-o",
      log,
      "-e",
      "trace=open,openat,creat,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,rmdir,"
      "truncate,ftruncate,flock,fcntl,link,linkat,symlink,chmod,fchmodat,utimensat",
      BinDir() + "/parlowen-status"};
  RunOptions options = net_.OptionsFor(kNode);
  options.prefix = Faketime("2026-03-11");
  RunResult status = testsupport::Run(argv, options);
  ASSERT_EQ(status.status, 0) << status.err;
  // The three checks on the output come before the trace is read: a run that skipped the join, the
  // staged step or the check of a part would open fewer files and prove little.
  ASSERT_TRUE(Contains(status.out, "  complete: the next -r joins it")) << status.out;
  ASSERT_TRUE(Contains(status.out, "  due today: the next -r sends part 1")) << status.out;
  ASSERT_TRUE(Contains(status.out, "  not matching its check: part CHK.001;")) << status.out;
  const std::string trace = ReadFile(log);
  ASSERT_TRUE(Contains(trace, "REPORT.HDR")) << trace;      // the trace saw the headers opened
  ASSERT_TRUE(Contains(trace, ".parlowen-lock")) << trace;  // and the note read
  for (const std::string& line : Lines(trace)) {
    // libfaketime shares the moved time with its own shared memory.
    if (Contains(line, "/dev/shm/")) continue;
    // These are pieces of text, so one covers several calls: "rename" also finds renameat2,
    // "unlink" unlinkat, "truncate" ftruncate and "F_SETLK" the waiting form F_SETLKW. The search
    // runs over the whole line, arguments included, so a file of this test must not have one of
    // these words in its name.
    for (const char* forbidden : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "rename", "unlink",
                                  "mkdir", "rmdir", "truncate", "flock(", "F_SETLK", "F_OFD_SETLK",
                                  "link(", "linkat(", "chmod", "utimensat"}) {
      EXPECT_FALSE(Contains(line, forbidden)) << line;
    }
  }
}

// The report reads the NSV directory a fixed number of times, however many files it holds: the
// same reads with 20 unrelated files as with 400 (a read per file made a directory of 10,000
// take half a minute), and the set-aside copies and held arrivals among them all reported.
TEST_F(Status, ReadsTheNsvDirectoryAsOftenWhateverItHolds) {
  PutInNsv("REPORT.HDR", kReportHeader);
  PutParts("REPORT", {kPart0, kPart1});
  PutInNsv("REPORT.001.BAD", "stale");
  PutInNsv("OTHER.002.BAD3", "stale");
  PutInNsv("REPORT.000.HELD2", "an arrival recvzip.exe -i holds");
  const std::string log = net_.Root() + "/strace.log";
  const std::string nsv = net_.NsvDir(kNode);
  // Counts on over both rounds: the second adds 380 files to the 20 there, and the arrivals and
  // copies put in above stay the same.
  int filled = 0;
  std::vector<long> reads;
  for (int files : {20, 400}) {
    for (; filled < files; ++filled) {
      // Starting from 1000000 gives every number seven digits, so with the U in front each name
      // fits the 8.3 form, from U1000000.TXT on.
      std::string name = std::to_string(1000000 + filled);
      name.insert(name.begin(), 'U');
      PutInNsv(name + ".TXT", "");
    }
    // A directory changed within the last 20 ms is read again at each step of a search (its
    // change time cannot vouch for a listing yet); once settled, one listing serves the run.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::string> argv = {"strace", "-o",           log,
                                     "-e",     "trace=openat", BinDir() + "/parlowen-status"};
    RunOptions options = net_.OptionsFor(kNode);
    options.prefix = Faketime("2026-03-11");
    RunResult status = testsupport::Run(argv, options);
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_TRUE(Contains(status.out, "REPORT.001.BAD: set aside by -r")) << status.out;
    EXPECT_TRUE(Contains(status.out, "OTHER.002.BAD3: set aside by -r")) << status.out;
    EXPECT_TRUE(Contains(status.out,
                         "REPORT.000.HELD2: an arrival of REPORT.000 that recvzip.exe -i holds "
                         "while a different REPORT.000 is here; its next run moves it in once the "
                         "name is free"))
        << status.out;
    long opened = 0;
    for (const std::string& line : Lines(ReadFile(log))) {
      // The quotes around the path keep out files inside the directory and longer paths that begin
      // alike; O_DIRECTORY marks an opening for a listing. Each round's log replaces the one
      // before, so the count belongs to one run.
      if (Contains(line, "\"" + nsv + "\"") && Contains(line, "O_DIRECTORY")) ++opened;
    }
    reads.push_back(opened);
  }
  // Guards the comparison after it: if the path were written differently in the trace, both counts
  // would be 0 and equal, and the test would show nothing.
  EXPECT_GT(reads[0], 0);
  EXPECT_EQ(reads[1], reads[0]) << "reads of NSV with 20 files and with 400";
}

// A join that does not fit on the NSV directory's drive (a small file system mounted over it,
// which needs root): the report says so, -r says what is free and needed, keeps the parts and ends
// with status 1; once there is room the next -r joins the file.
TEST_F(Status, AJoinThatDoesNotFitWaitsForRoom) {
  const std::string nsv = net_.NsvDir(kNode);
  MakeDirs(nsv);
  // The mount comes before any file is put into NSV, since it would hide what was there. Where it
  // is not permitted the skip returns from the test at once.
  if (mount("tmpfs", nsv.c_str(), "tmpfs", 0, "size=160k") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here (needs root)";
  }
  // Unmounts on every way out, a failed ASSERT included, and before the fixture and its net_ are
  // destroyed, since locals go first. MNT_DETACH takes the directory out of the tree even if
  // something still has it open.
  struct Unmount {
    std::string dir;
    ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
  } unmount{nsv};
  PutInNsv("REPORT.HDR", kReportHeader);
  PutParts("REPORT", kAllFour);
  // Measured after the parts and the header are written, because this is the figure the report
  // must print. It must be below 102400, the 25 clusters of 4096 bytes of the joined file, or the
  // test would not show a lack of room.
  const std::string free = std::to_string(std::filesystem::space(nsv).available);
  ASSERT_LT(std::stol(free), 102400);

  RunResult status = StatusAt(kNode, "2026-03-10");
  EXPECT_EQ(status.status, 0) << status.err;
  // 106496 is 26 clusters of 4096 bytes: 100000 bytes fill 24 and part of a 25th, and the note in
  // the lock file takes one more. This header has no check lines, so no room is counted for the
  // memory of joins.
  std::vector<std::string> expected =
      Report(kNode, "10 March",
             AllFourHere("  no room: @NSV@ has " + free +
                         " bytes free, the join of REPORT.ZIP needs 106496; -r leaves the parts "
                         "until there is room"));
  for (std::string& line : expected) line = WithNsv(line, kNode);
  EXPECT_EQ(Lines(status.out), expected) << status.out;

  const std::vector<std::string> arrived = ListDir(nsv);
  RunResult refused = Parlowen(kNode, {"-r"}, "2026-03-10");
  EXPECT_EQ(refused.status, 1) << refused.err;
  // These must be the last words of the run: it names the file, finds no room and goes no further
  // with it.
  EXPECT_TRUE(refused.err.ends_with(
      WithNsv("File Name is REPORT.ZIP\r\nREPORT.ZIP cannot be joined yet: @NSV@ has " + free +
                  " bytes free, the join needs 106496; the parts wait.\r\n",
              kNode)))
      << refused.err;
  EXPECT_EQ(ListDir(nsv), arrived);

  // A remount changes the size and keeps the files, so the next -r meets the very parts that the
  // refused one left.
  ASSERT_EQ(mount("tmpfs", nsv.c_str(), "tmpfs", MS_REMOUNT, "size=1m"), 0);
  RunResult joined = Parlowen(kNode, {"-r"}, "2026-03-10");
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(ListDir(nsv), std::vector<std::string>{"REPORT.ZIP"}) << joined.err;
}

// The room a join takes is all it writes: the file (25 clusters of 4096 bytes), the join note in
// the lock file (one) and, for a header with checks, the memory of joins written anew (one).
// A drive with room for the file alone, or for the file and the note, waits with the line of
// no room, as the report says; with room for all three the file is joined and remembered.
TEST_F(Status, ADriveThatFitsTheFileButNotTheJoinWaitsForRoom) {
  constexpr int64_t kCluster = 4096;
  // With the file's 102400 bytes these give 102400, 106496 and 110592 bytes free. The need is 27
  // clusters, 110592 bytes, so the last round also shows that exactly enough is enough.
  for (const int64_t spare : {int64_t{0}, kCluster, 2 * kCluster}) {
    SCOPED_TRACE("clusters beyond the file: " + std::to_string(spare / kCluster));
    const std::string nsv = net_.NsvDir(kNode);
    MakeDirs(nsv);
    if (mount("tmpfs", nsv.c_str(), "tmpfs", 0, "size=400k") != 0) {
      GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    }
    // Ends with each round, so the next one mounts on the bare directory and starts without the
    // filler and the files of this one.
    struct Unmount {
      std::string dir;
      ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
    } unmount{nsv};
    PutInNsv("REPORT.HDR", kCheckedReportHeader);
    PutParts("REPORT", kAllFour);
    // A filler leaves exactly the file's clusters free, and `spare` more.
    const int64_t file = 25 * kCluster;
    const int64_t available = static_cast<int64_t>(std::filesystem::space(nsv).available);
    // Keeps the length of the filler above zero; a negative one would turn into a huge size in the
    // conversion.
    ASSERT_GT(available, file + spare);
    WriteFile(nsv + "/FILLER", std::string(static_cast<size_t>(available - file - spare), 'f'));
    // The rounds lie just one cluster apart, so the filler must have taken exactly what was
    // planned. If the file system counted otherwise, the test stops here and does not blame the
    // program.
    ASSERT_EQ(static_cast<int64_t>(std::filesystem::space(nsv).available), file + spare);
    const std::string free = std::to_string(file + spare);

    // The report has to come first: in the last round the run uses up the very state that the
    // report describes.
    const RunResult status = StatusAt(kNode, "2026-03-10");
    const RunResult run = Parlowen(kNode, {"-r"}, "2026-03-10");
    if (spare < 2 * kCluster) {
      EXPECT_NE(status.out.find("  no room: " + testsupport::Upper(DosPath(nsv)) + "\\ has " +
                                free + " bytes free, the join of REPORT.ZIP needs 110592;"),
                std::string::npos)
          << status.out;
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_TRUE(run.err.ends_with("bytes free, the join needs 110592; the parts wait.\r\n"))
          << run.err;
      EXPECT_EQ(ListDir(nsv), (std::vector<std::string>{"FILLER", "REPORT.000", "REPORT.001",
                                                        "REPORT.002", "REPORT.003", "REPORT.HDR"}));
    } else {
      EXPECT_NE(status.out.find("  complete: the next -r joins it"), std::string::npos)
          << status.out;
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(ListDir(nsv), (std::vector<std::string>{"FILLER", "REPORT.ZIP"})) << run.err;
      // The list of names just compared does not show the memory of joins, so the file is read by
      // its own name, and its last line must be about REPORT.ZIP.
      EXPECT_TRUE(
          ReadFile(nsv + "/" + testsupport::kJoinedMemoryName).ends_with(" REPORT.ZIP\r\n"));
    }
  }
}

// The state after a proper set-up has been disturbed: the staged header is always taken out,
// `header` may put another in its place, and the record may go too. In none of the rows may -r
// send anything.
struct RecordCase {
  const char* state;
  std::string header;               // MAP.HDR in the sender's NSV in place of its own; "": none
  std::vector<std::string> report;  // after the heading
  // Compared as it stands, without WithNsv, so unlike the lines of the report it must not hold
  // @NSV@.
  std::string receiveSays;          // a line of the following -r
  bool recordKept;                  // MAP.STG stays beside MAP.GIF
};

// A staged transfer that this node set up keeps a record beside the file: a staged header that
// does not match it, or an arrival in its place, is no transfer of this node's, and a record
// whose header has gone is reported on its own.
TEST_F(Status, WhatTookThePlaceOfThisNodesStagedHeader) {
  // Added to the entry of whatever now lies under the name. A rejoin header there is still
  // reported as the join it asks for, with this line after it.
  const std::string stopped =
      "  this node's staged transfer of MAP.GIF to node 7 under this name has stopped: an arrival "
      "took its header's place; its parts are kept";
  // The same reason stands in the report and, with a full stop behind it, in the line that -r
  // prints, so the two cannot drift apart in this test.
  const std::string noRecord = "no record MAP.STG in the current directory " + DosDir(kSender) +
                               "; run -r in the directory the file was staged from, or it is not "
                               "this node's";
  const std::vector<RecordCase> cases = {
      {"a staged header without a record",
       CrLf({"30k Part Transfer", "MAP.GIF", "40000", "0", "7", "3", "9"}),
       {"MAP.HDR: staged header left alone by -r", "  why: " + noRecord},
       "Staged header MAP.HDR left alone: " + noRecord + ".",
       false},
      {"a staged header that does not match the record",
       CrLf({"30k Part Transfer", "MAP.GIF", "99999", "0", "7", "3", "9"}),
       {"MAP.HDR: staged header left alone by -r",
        "  why: it does not match the record of the transfer this node set up under its name",
        stopped},
       "Staged transfer of MAP.GIF stopped: its header MAP.HDR was replaced by an arrival; its "
       "parts are kept.",
       true},
      {"a rejoin header in its place",
       CrLf({"MAP.GIF", "5"}),
       {"MAP.HDR: join MAP.GIF, 5 bytes in 1 part", "  parts here:    0 of 1",
        "  parts missing: 1: .000", "  waiting: -r joins it once every part is here",
        "  resend: unless they are on the way, the sender runs where MAP.GIF lies:",
        "    parlowen-resend 1 MAP.GIF .000", stopped},
       "Staged transfer of MAP.GIF stopped: its header MAP.HDR was replaced by an arrival; its "
       "parts are kept.",
       true},
      {"no header left",
       "",
       {"MAP.STG: record of this node's staged transfer of MAP.GIF to node 7",
        "  its staged header @NSV@MAP.HDR is not there: -r does nothing with it; a new -p of the "
        "file replaces the record"},
       "Checking For Recieved File(s)...NOT FOUND.",
       true},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.state);
    const std::string header = net_.NsvDir(kSender) + "/MAP.HDR";
    if (Exists(header)) std::filesystem::remove(header);
    WriteFile(net_.NodeDir(kSender) + "/MAP.GIF", RandomBytes(40000, 4));
    // The record and parts of the round before are cleared so that -p starts from the file alone.
    // Removing a name that is not there does no harm, which the first round relies on.
    for (const char* made : {"MAP.STG", "MAP.000", "MAP.001"}) {
      std::filesystem::remove(net_.NodeDir(kSender) + "/" + made);
    }
    RunResult setUp = Parlowen(kSender, {"-p", "7", "MAP.GIF"}, "2026-03-10");
    ASSERT_EQ(setUp.status, 1) << setUp.err << setUp.out;
    // The set-up's own header goes in every row, even where nothing replaces it; this is what
    // leaves the record on its own in the last row.
    std::filesystem::remove(header);
    if (!c.header.empty()) WriteFile(header, c.header);
    if (!c.recordKept) std::filesystem::remove(net_.NodeDir(kSender) + "/MAP.STG");
    std::vector<std::string> expected = Report(kSender, "11 March", c.report);
    for (std::string& line : expected) line = WithNsv(line, kSender);

    const auto before = Snapshot(net_.Root());
    RunResult status = StatusAt(kSender, "2026-03-11");
    EXPECT_EQ(status.status, 0) << status.err;
    // The set-up also leaves an entry in the record of transfers sent, which the report shows in a
    // section of its own; that section is cut off and not compared here.
    EXPECT_EQ(BeforeSent(status.out), expected) << status.out;
    EXPECT_TRUE(Snapshot(net_.Root()) == before) << "the status changed a file";

    RunResult receive = Parlowen(kSender, {"-r"}, "2026-03-11");
    EXPECT_TRUE(Contains(receive.err, c.receiveSays + "\r\n")) << receive.err;
    // The status runs on the day after the set-up, when a step would be due, so silence here means
    // that the header was refused and not that the day was wrong.
    EXPECT_FALSE(Contains(receive.err, "Sending Next")) << receive.err;
  }
}

// One way for the program to end without a report. The row gives either words for a direct call or
// a shell line; when both are there, the shell line is used.
struct FailureCase {
  const char* what;
  std::vector<std::string> words;
  std::string shell;  // a shell command line in place of the words, when not empty
  int exitStatus;
  std::string says;  // on the console (standard error), or on standard output for --help
};

TEST_F(Status, ClearLinesForWhatItCannotReport) {
  const std::string program = BinDir() + "/parlowen-status";
  // The statuses are kept apart: 0 for help, 1 for words and for states that prevent a report, 2
  // for an unknown option. Help ends its lines with LF, the messages on standard error with CR LF.
  // /dev/full takes the opening but refuses every write, so the report fails while it is being
  // written out.
  const std::vector<FailureCase> cases = {
      {"--help", {"--help"}, "", 0, "Usage: parlowen-status (no words)\n"},
      {"a word", {"-r"}, "", 1, "parlowen-status takes no words; see parlowen-status --help.\r\n"},
      {"an unknown option",
       {"--bogus"},
       "",
       2,
       "parlowen-status: unknown option '--bogus'\r\n"
       "Try 'parlowen-status --help' for more information.\r\n"},
      {"no relay configuration",
       {},
       "RECVZIP=NONE.CFG " + program,
       1,
       "Fatal File Not Found Error!\r\n"},
      {"no NSV directory",
       {},
       "rmdir NSV && " + program,
       1,
       "parlowen-status: the NSV directory @NSV@ does not exist: check line 4 of block 0 of "
       "Recvzip.CFG.\r\n"},
      {"a report that cannot be written",
       {},
       program + " >/dev/full",
       1,
       "parlowen-status: cannot write the report (DOS error 101)\r\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    // One row removes the directory with rmdir, so it is made again before each. That rmdir also
    // needs it empty, which holds because no row puts anything there.
    std::filesystem::create_directories(net_.NsvDir(kNode));
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    if (!c.shell.empty()) argv = {"/bin/sh", "-c", c.shell};
    RunResult run = testsupport::Run(argv, net_.OptionsFor(kNode));
    EXPECT_EQ(run.status, c.exitStatus) << run.err << run.out;
    // Works even when the directory is gone, since the name comes from the text of the
    // configuration and not from the disk.
    const std::string says = WithNsv(c.says, kNode);
    EXPECT_TRUE(Contains(c.exitStatus == 0 ? run.out : run.err, says)) << run.err << run.out;
    if (c.exitStatus != 0) {
      EXPECT_EQ(run.out, "") << "a report that cannot be made is no report";
    }
  }
}

}  // namespace
