#include "check/staged_checks.h"

#include <vector>

#include "check/host_paths.h"
#include "check/report.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/header_judgement.h"
#include "files/header_reader.h"
#include "files/staged_record.h"
#include "platform/dos.h"

namespace {

// Whether the header is a staged header, as the scan reads it; its file's name (line 2) in
// file, "" when it has none. False when there is no such file.
bool IsStagedHeader(const std::string& dosPath, std::string& file) {
  if (OrdinaryFileSize(Joined(dosPath.c_str())) < 0) return false;
  const bool staged = ReadHeaderKind(Joined(dosPath.c_str())) == HeaderKind::kStaged;
  if (staged) {
    ReadStagedFields();
    file = RunState.FileName.CStr();
  }
  CloseHeader();
  return staged;
}

std::string BaseName(const char* entryName) {
  std::string name = entryName;
  const size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Where a staged header's record lies when it is not here: the directories a node's runs are
// likely started in, the one of the relay configuration and the hook's NODE_DIR. Gives the DOS
// directory whose record names the file and this NSV directory, or "".
std::string SetUpDirectory(const Node& node, const std::string& nodeDirHost,
                           const std::string& recordName, const std::string& file) {
  std::vector<std::string> candidates;
  const size_t cut = node.ConfigPath.find_last_of('\\');
  if (cut != std::string::npos) candidates.push_back(node.ConfigPath.substr(0, cut + 1));
  if (!nodeDirHost.empty()) {
    const std::string dos = DosOfHost(nodeDirHost);
    if (!dos.empty()) candidates.push_back(dos + (dos.back() == '\\' ? "" : "\\"));
  }
  for (const std::string& dir : candidates) {
    StagedRecord record;
    if (ReadStagedRecord(Joined((dir + recordName).c_str()), record) &&
        std::string(record.NameLine.CStr()) == file &&
        DosSameDirectory(record.NsvDir.CStr(), node.Block.NsvDir.c_str())) {
      return WithoutClosingBackslash(dir);
    }
  }
  return "";
}

// A rejoin header of its own file here, with no staged header of it in the NSV directory: a
// send stopped before it deleted the header it had written. Nothing sends or removes it, and a
// new send of the file refuses it.
void CheckRejoinHeadersLeftHere(const Node& node) {
  if (DosSameDirectory(".", node.Block.NsvDir.c_str())) return;
  DosSearchRec entry;
  const std::string headers = std::string("*") + kHeaderExtension;
  for (int found = DosFindFirst(headers.c_str(), kAttrArchive, entry); found == kDosOk;
       found = DosFindNext(entry)) {
    const Joined path = entry.Name;
    if (OrdinaryFileSize(NsvHeaderPath(Joined(node.Block.NsvDir.c_str()),
                                       Text<8>(BaseName(entry.Name).c_str()))) >= 0) {
      continue;
    }
    const bool rejoin = ReadHeaderKind(path) == HeaderKind::kRejoin && ReadRejoinSize();
    CloseHeader();
    if (!rejoin) continue;
    const std::string file = RunState.FileName.CStr();
    std::string named = BaseName(file.substr(file.find_last_of("\\:") + 1).c_str());
    for (char& c : named) c = DosUpper(c);
    if (named != BaseName(entry.Name)) continue;
    Problem(entry.Name,
            "the rejoin header of " + file +
                " that a send or a last step left when it was stopped: nothing sends it",
            "delete it, or run the same -s again (it clears its own); any other send of " + file +
                " refuses it");
  }
}

}  // namespace

void CheckRecordsHere(const Node& node) {
  DosSearchRec entry;
  const std::string pattern = std::string("*") + kRecordExtension;
  for (int found = DosFindFirst(pattern.c_str(), kAttrArchive, entry); found == kDosOk;
       found = DosFindNext(entry)) {
    const std::string base = BaseName(entry.Name);
    StagedRecord record;
    if (!ReadStagedRecord(Joined(entry.Name), record)) {
      Problem(entry.Name, "not a whole record of a staged transfer: -r takes no step with it",
              "remove it when no transfer of " + base + " is staged here");
      continue;
    }
    const std::string subject = std::string(entry.Name) + " (staged transfer of " +
                                record.NameLine.CStr() + " to node " + record.Node.CStr() + ")";
    if (!DosSameDirectory(record.NsvDir.CStr(), node.Block.NsvDir.c_str())) {
      Problem(subject,
              std::string("set up with the NSV directory ") + record.NsvDir.CStr() +
                  ", but this environment's is " + node.Block.NsvDir,
              "run with the RECVZIP and WWIV_NET of the set-up");
      continue;
    }
    const std::string header = node.Block.NsvDir + base + kHeaderExtension;
    std::string file;
    if (!IsStagedHeader(header, file)) {
      Problem(subject, "its staged header " + header + " is not there: -r does nothing with it",
              "remove " + std::string(entry.Name) + ", or stage the file again with -p");
      continue;
    }
    if (record.Failure.Failing) {
      Problem(subject,
              std::string("the relay tool refuses its steps: ") +
                  StepFailureLine(record.Failure).CStr(),
              "see that node " + std::string(record.Node.CStr()) +
                  " is on the network, or end the transfer with parlowen-cancel " +
                  record.NameLine.CStr());
      continue;
    }
    Ok(subject, "its staged header " + header + " is there");
  }
}

// What a set-up stopped midway leaves (a staged header not yet in place, NAME.$$$ in the NSV
// directory, and parts beside the file with no record of a transfer), and parts a stopped
// whole send left beside its file: no run uses or removes them, and a new send of that file
// names them in its way.
void CheckLeftByStoppedSends(const Node& node) {
  DosSearchRec entry;
  const std::string unfinished = node.Block.NsvDir + "*.$$$";
  for (int found = DosFindFirst(unfinished.c_str(), kAttrArchive, entry); found == kDosOk;
       found = DosFindNext(entry)) {
    std::string file;
    if (!IsStagedHeader(node.Block.NsvDir + entry.Name, file)) continue;
    if (file.empty()) file = BaseName(entry.Name);
    Problem(node.Block.NsvDir + entry.Name,
            "the staged header of a set-up of " + file + " that was stopped before it was in place",
            "stage " + file + " again with -p (it replaces this file), or delete it");
  }
  CheckRejoinHeadersLeftHere(node);
  const std::string parts = std::string("*") + kPartPattern;
  std::string lastBase;
  for (int found = DosFindFirst(parts.c_str(), kAttrArchive, entry); found == kDosOk;
       found = DosFindNext(entry)) {
    const std::string base = BaseName(entry.Name);
    if (base == lastBase) continue;
    lastBase = base;
    StagedRecord record;
    if (ReadStagedRecord(Joined((base + kRecordExtension).c_str()), record)) continue;
    Problem(entry.Name,
            "a part file with no staged transfer of " + base +
                " here: left by a send or set-up that was stopped",
            "delete " + base + kPartPattern +
                " unless a send of that file runs now, or run the same -s or -p again (it "
                "clears its own parts); any other send of it refuses them");
  }
}

void CheckStrayParts(const Node& node) {
  const std::string& nsv = node.Block.NsvDir;
  DosSearchRec entry;
  const std::string parts = nsv + "*" + kPartPattern;
  std::string lastBase;
  for (int found = DosFindFirst(parts.c_str(), kAttrArchive, entry); found == kDosOk;
       found = DosFindNext(entry)) {
    const std::string base = BaseName(entry.Name);
    if (base == lastBase) continue;
    lastBase = base;
    if (OrdinaryFileSize(Joined((nsv + base + kHeaderExtension).c_str())) >= 0) continue;
    // The file of that base name that is neither a part nor a header: one joined here.
    std::string joined;
    DosSearchRec other;
    const std::string named = nsv + base + ".*";
    for (int more = DosFindFirst(named.c_str(), kAttrArchive, other);
         more == kDosOk && joined.empty(); more = DosFindNext(other)) {
      const std::string name = other.Name;
      const std::string ext = name.substr(base.size());
      if (ext != kHeaderExtension && !(ext.size() == 4 && IsPartFileExtension(ext.c_str() + 1))) {
        joined = name;
      }
    }
    if (joined.empty()) continue;
    Problem(nsv + entry.Name,
            "a stray part file beside " + joined +
                ", which is here with no header for it: the next transfer of " + joined +
                " would count it among its parts",
            "delete " + nsv + base + kPartPattern + " unless a transfer of " + joined +
                " is on its way");
  }
}

void CheckStagedHeaders(const Node& node, const std::string& nodeDirHost) {
  DosSearchRec entry;
  const std::string pattern = node.Block.NsvDir + "*" + kHeaderExtension;
  for (int found = DosFindFirst(pattern.c_str(), kAttrArchive, entry); found == kDosOk;
       found = DosFindNext(entry)) {
    const std::string header = node.Block.NsvDir + entry.Name;
    std::string file;
    if (!IsStagedHeader(header, file)) continue;  // a rejoin header
    const std::string base = BaseName(entry.Name);
    StagedRecord record;
    if (FindStagedRecordOf(Joined(node.Block.NsvDir.c_str()), Text<8>(base.c_str()), record)) {
      continue;  // CheckRecordsHere's
    }
    if (file.empty()) file = base;
    const std::string recordName = base + kRecordExtension;
    std::string fix = "if this node staged " + file + ", run -r in the directory of " + file +
                      ", where -p was run (it holds " + recordName +
                      " and the parts); if it came from the network, remove it";
    const std::string setUpIn = SetUpDirectory(node, nodeDirHost, recordName, file);
    if (!setUpIn.empty()) {
      fix = "run -r in " + setUpIn + ", where " + file + " was staged: it holds " + recordName;
    }
    Problem(header,
            "a staged header of " + file + " with no record " + recordName +
                " in the current directory " + CurrentDosDir() + ": -r here leaves it alone",
            fix);
  }
}
