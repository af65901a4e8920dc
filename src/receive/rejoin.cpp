// The rejoin branch of the receive scan. The parts of a file arrive one by one, in any order,
// and a header can arrive before them; so the file is joined only when every part is in NsvDir
// with its size, and the parts and the header are deleted only when the joined file has the
// announced size. Until then nothing is touched, and a later run tries again.
//
// What arrives may be forged, or clash with what is there: a header is joined only when it is
// named after the file it announces, a file of that name already in NsvDir is never written
// over (nor joined into a directory of that name), and a join that fails deletes only what its
// own copy made. The plan of the header (scan_plan.cpp) decides which; this file says it and
// joins.
//
// A header with check lines has every part checked before the join and the joined file after
// it: a part that fails is set aside (header_judgement.h) so that its right copy can arrive, and a
// joined file that fails is deleted. From just before the copy until the parts and the header are
// gone, the lock file notes the join (run_lock.h), so that a run killed anywhere in between is
// finished or redone by the next one, never joined twice.
//
// A file joined from a header with checks is remembered (joined_memory.h): a later header of the
// same name line, size and file CRC, with its parts all here and matching, is a second copy of
// the same transfer, which the network delivered again; its parts and header are removed and the
// joined file is not touched.
#include "receive/rejoin.h"
#include "receive/replies_out.h"

#include <cstdint>

#include "core/console.h"
#include "core/directory_search.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/part_files.h"
#include "core/run_state.h"
#include "core/transfer_names.h"
#include "files/header_judgement.h"
#include "files/transfer_checks.h"
#include "platform/dos.h"
#include "receive/joined_memory.h"
#include "receive/scan_lines.h"
#include "relay/run_command.h"
#include "relay/run_lock.h"

namespace {

bool StartsWithText(const Joined& text, const Joined& prefix) {
  if (text.Length() < prefix.Length()) return false;
  for (int i = 0; i < prefix.Length(); ++i) {
    if (text[i] != prefix[i]) return false;
  }
  return true;
}

Joined AnnouncedName() {
  return RunState.NamePart + RunState.ExtPart;
}

Joined Decimal(int32_t value) {
  return NumberToText(value, 11);
}

// The joined file's path parts name it in NsvDir.
Joined PartInNsvDir(int n) {
  return PartFileName(RunFileParts(), n);
}

void SayNotJoinable() {
  SayLine(AnnouncedName() + " cannot be joined: a size of " + Decimal(RunState.FileSize) +
          " bytes is not 1 to " + Decimal(kMostParts) + " parts.");
  LogLeftAlone(RunState.NamePart + kHeaderExtension,
               "a size of " + Decimal(RunState.FileSize) + " bytes is not 1 to 100 parts");
}

// Why the file waits, its parts judged as the plan's Join.
void SayWhyTheJoinWaits(const HeaderPlan& plan) {
  const RejoinParts& parts = plan.Parts;
  switch (plan.Join) {
    case JoinState::kPartsMissing:
      SayLine("Waiting for parts of " + AnnouncedName() + ": " + Decimal(parts.Present) + " of " +
              Decimal(parts.Count) + " here.");
      LogWaiting(AnnouncedName(),
                 Decimal(parts.Present) + " of " + Decimal(parts.Count) + " parts here");
      break;
    case JoinState::kWrongPartSize:
      SayLine("Part " + RunState.NamePart + PartExtension(parts.WrongPart) + " has " +
              DecimalText(parts.WrongSize) + " bytes, not " +
              Decimal(ExpectedPartSize(parts.WrongPart, parts.Count, RunState.FileSize)) + ": " +
              AnnouncedName() + " is not joined.");
      LogWaiting(AnnouncedName(), "part " + RunState.NamePart + PartExtension(parts.WrongPart) +
                                      " has " + DecimalText(parts.WrongSize) + " bytes");
      break;
    case JoinState::kTwinPart:
      SayLine("Part " + parts.Twin + " has a twin in another letter case: " + AnnouncedName() +
              " is not joined.");
      LogWaiting(AnnouncedName(), "part " + parts.Twin + " has a twin in another letter case");
      break;
    case JoinState::kStrayFiles:
      SayLine("Found " + Decimal(parts.Matching) + " files " + RunState.NamePart + kPartPattern +
              " for " + Decimal(parts.Count) + " parts: " + AnnouncedName() + " is not joined.");
      LogWaiting(AnnouncedName(),
                 Decimal(parts.Matching) + " part files for " + Decimal(parts.Count) + " parts");
      break;
    case JoinState::kJoinable:
      break;
  }
}

// The file is whole, but a part or the header that del could not remove (a read-only file) would
// stop the next file of that name from being joined, or have this one joined again: each is
// named, so the operator can remove it. True when nothing is left. A file of no parts had none:
// files of the parts' pattern are not its own.
bool NameWhatWasNotDeleted(bool withParts) {
  bool allGone = true;
  DosSearchRec part;
  for (bool found = withParts && FindEntry(PartFilesPattern(RunState.NsvDir, RunState.NamePart),
                                           kAttrArchive, part);
       found; found = FindNextEntry(part)) {
    SayLine(AnnouncedName() + " is joined, but its part " + RunState.NsvDir + part.Name +
            " could not be deleted: delete it by hand.");
    allGone = false;
  }
  if (OrdinaryFileSize(NsvHeaderPath(RunState.NsvDir, RunState.NamePart)) >= 0) {
    SayLine(AnnouncedName() + " is joined, but its header " +
            NsvHeaderPath(RunState.NsvDir, RunState.NamePart) +
            " could not be deleted: delete it by hand.");
    allGone = false;
  }
  return allGone;
}

void SayJoinedNameInTheWay() {
  SayLine(AnnouncedName() + " is already in " + RunState.NsvDir +
          ": move it away; the parts wait.");
  LogWaiting(AnnouncedName(), "a file of that name is in the NSV directory");
}

bool PartsAndHeaderStillHere(int count) {
  DosBeginOneMoment();  // the NSV directory is checked once for all of them
  bool here = true;
  for (int n = 0; here && n < count; ++n) here = OrdinaryFileSize(PartInNsvDir(n)) >= 0;
  here = here && OrdinaryFileSize(NsvHeaderPath(RunState.NsvDir, RunState.NamePart)) >= 0;
  DosEndOneMoment();
  return here;
}

// The note of this join, in the lock file, before anything of it is made.
void NoteThisJoin(const HeaderPlan& plan) {
  JoinNote note;
  note.Noted = true;
  note.File = plan.File;
  note.Size = RunState.FileSize;
  note.HasCrc = plan.Checks == ChecksFound::kValid;
  note.Crc = plan.Sums.File;
  NoteJoinStarting(note);
}

// A file joined from a header with checks is remembered, before its parts and header go, so
// that a second copy of its transfer is known for one. A run killed before this is written has
// the join finished by the next run, which writes it then (or, when the joined file has been
// taken away by then, has a later copy joined again, as any unremembered one).
void RememberThisJoin(const HeaderPlan& plan) {
  if (plan.Checks != ChecksFound::kValid) return;
  const int result = RememberJoin(JoinKeyOf(plan));
  if (result == kDosOk) return;
  SayLine(AnnouncedName() + " is joined, but it could not be remembered (DOS error " +
          Decimal(result) + "): a second copy of its transfer would be joined again.");
  LogOutcome("not remembered " + AnnouncedName() + ": DOS error " + Decimal(result));
}

// The part files beyond the header's count are another transfer's of the same name: they go
// out of the way of the copy and the deletion of the parts' pattern, to names of their own
// (header_judgement.h), and come back once this header is gone (PutBackWaitingPartsOf).
void KeepBeyondPartsAside(int count) {
  for (int n = count; n < kMostParts; ++n) {
    const Joined part = PartInNsvDir(n);
    if (OrdinaryFileSize(part) < 0) continue;
    SetAsidePlace place;
    FindSetAsidePlace(n, part, place, AsideKind::kWaiting);
    if (place.Full) continue;
    const int result =
        place.Duplicate ? DosDelete(part.CStr()) : DosRenameNew(part.CStr(), place.Path.CStr());
    if (result != kDosOk) continue;
    const Joined shown = RunState.NamePart + PartExtension(n);
    if (place.Duplicate) {
      LogOutcome("deleted part " + shown + ": beyond the parts of " + AnnouncedName() +
                 ", the same bytes as " + place.Path);
    } else {
      SayLine("Part " + shown + " is not one of the " + Decimal(count) + " parts of " +
              AnnouncedName() + ": it waits as " + place.Path + " while that is joined.");
      LogOutcome("part " + shown + " waits as " + place.Path + ": beyond the parts of " +
                 AnnouncedName());
    }
  }
}

// The waiting copies of the parts of the file of base name `base` (NAME.0NN.WAIT) whose header
// is gone: each whose part name is free goes back under it, to wait there for its own header.
// Their names follow the file's other names in the directory's order of names.
void PutBackWaitingPartsOf(const Text<8>& base) {
  if (OrdinaryFileSize(NsvHeaderPath(RunState.NsvDir, base)) >= 0) return;
  const Joined prefix = base + ".";
  Joined after = prefix;
  Joined name;
  while (NextHostNameHolding(RunState.NsvDir, after, ".WAIT", name)) {
    after = name;
    if (!StartsWithText(after, prefix)) return;
    Text<8> of;
    int part = 0;
    AsideKind kind = AsideKind::kFailed;
    if (!IsSetAsideName(name.CStr(), of, part, kind) || kind != AsideKind::kWaiting ||
        !(of == base)) {
      continue;
    }
    const Joined partPath = RunState.NsvDir + base + PartExtension(part);
    DosSearchRec entry;
    if (FindEntry(partPath, kAttrArchive | kAttrDirectory, entry)) continue;
    const Joined copy = RunState.NsvDir + after;
    if (DosRenameNew(copy.CStr(), partPath.CStr()) != kDosOk) continue;
    SayLine("Part " + base + PartExtension(part) + ", waiting as " + copy +
            ", is put back: no header of its name is here.");
    LogOutcome("put back part " + base + PartExtension(part) + " from " + copy);
  }
}

void DeletePartsAndHeaderFiles(bool withParts, int count) {
  if (withParts) {
    KeepBeyondPartsAside(count);
    RunCommand("/c del " + PartFilesPattern(RunState.NsvDir, RunState.NamePart) + ">NUL");
  }
  RunCommand("/c del " + NsvHeaderPath(RunState.NsvDir, RunState.NamePart) + ">NUL");
}

// The file is whole: it is remembered, the parts (for a file of parts) and the header go, and
// the note once nothing of them is left.
void DeletePartsAndHeader(const HeaderPlan& plan) {
  RememberThisJoin(plan);
  const bool withParts = plan.PartCount > 0;
  DeletePartsAndHeaderFiles(withParts, plan.PartCount);
  LogJoined(AnnouncedName(), RunState.FileSize, plan.PartCount);
  const bool allGone = NameWhatWasNotDeleted(withParts);
  PutBackWaitingPartsOf(RunState.NamePart);
  if (allGone) ClearJoinNote();
  SendReceipt(plan.Sums, AnnouncedName());
}

// A second delivery of a transfer with an identity takes only its own parts: those here that
// match their checks. The others are another transfer's (or damaged copies) and stay.
void DeleteOwnPartsAndHeader(const HeaderPlan& plan) {
  for (int n = 0; n < plan.Parts.Count; ++n) {
    if (plan.Parts.Here[n] && !plan.Fails[n]) DosDelete(PartInNsvDir(n).CStr());
  }
  RunCommand("/c del " + NsvHeaderPath(RunState.NsvDir, RunState.NamePart) + ">NUL");
}

// True when a part of the transfer that was to go is still under its name; each is named.
bool OwnPartsLeft(const HeaderPlan& plan) {
  bool left = false;
  for (int n = 0; n < plan.Parts.Count; ++n) {
    if (!plan.Parts.Here[n] || plan.Fails[n] || OrdinaryFileSize(PartInNsvDir(n)) < 0) continue;
    SayLine(AnnouncedName() + " was joined here before, but its part " + PartInNsvDir(n) +
            " could not be deleted: delete it by hand.");
    left = true;
  }
  return left;
}

// A second copy of a transfer whose file was joined here before, from the same bytes: its parts
// and header go, and the joined file (wherever it is now) is not touched. The lock file notes it
// while it runs, so that a run killed midway has the next one remove what is left.
void RemoveSecondCopy(const HeaderPlan& plan) {
  NoteThisJoin(plan);
  const Joined when = RememberedDay(plan.Remembered);
  SayLine(AnnouncedName() + " was joined here on " + when + " from the same bytes (CRC-32 " +
          CheckDigits(plan.Sums.File) + "): this second copy of its transfer is removed.");
  const bool withParts = plan.PartCount > 0;
  if (!plan.Sums.Identity.Empty()) {
    DeleteOwnPartsAndHeader(plan);
    LogOutcome("removed a second delivery of " + AnnouncedName() + " (transfer " +
               plan.Sums.Identity + "): joined here on " + when);
    // The sender sent it again for want of word: the receipt goes once more.
    SendReceipt(plan.Sums, AnnouncedName());
    const bool partsLeft = OwnPartsLeft(plan);
    if (NameWhatWasNotDeleted(false) && !partsLeft) ClearJoinNote();
    return;
  }
  DeletePartsAndHeaderFiles(withParts, plan.PartCount);
  LogOutcome("removed a second copy of " + AnnouncedName() + ": joined here on " + when +
             " from the same bytes");
  const bool allGone = NameWhatWasNotDeleted(withParts);
  PutBackWaitingPartsOf(RunState.NamePart);
  if (allGone) ClearJoinNote();
}

bool JoinedFileMatches(const HeaderPlan& plan, int64_t size) {
  if (size != RunState.FileSize) return false;
  if (plan.Checks != ChecksFound::kValid) return true;
  uint32_t crc = 0;
  int64_t length = 0;
  return FileCrc32(AnnouncedFilePath(), crc, length) == kDosOk && length == size &&
         crc == plan.Sums.File;
}

// Joins the parts; true when the joined file is whole and counts as joined.
bool JoinAndDeleteParts(const HeaderPlan& plan) {
  const Joined joined = AnnouncedFilePath();
  NoteThisJoin(plan);
  if (plan.Checks == ChecksFound::kValid) KeepBeyondPartsAside(plan.PartCount);
  RunCommand("/c copy " + PartFilesPattern(RunState.NsvDir, RunState.NamePart) + "/b " + joined +
             ">NUL");
  const bool copied = CommandSucceeded();
  const int64_t size = OrdinaryFileSize(joined);
  if (copied && JoinedFileMatches(plan, size)) {
    DeletePartsAndHeader(plan);
    return true;
  }
  // The name was free before the copy, and the interpreter's copy leaves its target as it was
  // when it fails: only a copy that succeeded made the file now under the name, and a short one
  // (or one that does not match its check) must not look like the whole file. After a failed
  // copy, a file there is not this join's (another run's, say), and it stays.
  if (copied && size >= 0) RunCommand("/c del " + joined + ">NUL");
  if (!copied || OrdinaryFileSize(joined) < 0) ClearJoinNote();
  if (copied && size == RunState.FileSize) {
    SayLine("Joining " + AnnouncedName() +
            " failed: the joined file does not match its check and was deleted; its parts and "
            "header are kept.");
    LogWaiting(AnnouncedName(), "the joined file does not match its check; it was deleted");
  } else if (PartsAndHeaderStillHere(plan.PartCount)) {
    SayLine("Joining " + AnnouncedName() + " failed: its parts and header are kept.");
    if (!copied) SayHowTheCommandFailed("copy");
    LogWaiting(AnnouncedName(), "the join failed; its parts and header are kept");
  } else {
    SayLine("Joining " + AnnouncedName() + " failed: its parts or header went away while it ran.");
    LogOutcome("not joined " + AnnouncedName() + ": its parts or header went away while it ran");
  }
  return false;
}

// A size-0 header: the empty file, then the header goes. True when it was made.
bool MakeEmptyFile(const HeaderPlan& plan) {
  NoteThisJoin(plan);
  int handle = kNoHandle;
  const int made = DosCreateNew(AnnouncedFilePath().CStr(), handle);
  if (made == kDosOk) DosClose(handle);
  if (made != kDosOk) {
    ClearJoinNote();
    SayLine("Making the empty file " + AnnouncedName() + " failed (DOS error " + Decimal(made) +
            "): its header is kept.");
    LogWaiting(AnnouncedName(), "the empty file could not be made");
    return false;
  }
  DeletePartsAndHeader(plan);
  return true;
}

// Part n failed its check: it goes out of the parts' way, to a name of its own (or, when a copy
// set aside already holds the same bytes, it is deleted); or it stays where it is, with a line.
void SetAsidePart(int n) {
  const Joined part = PartInNsvDir(n);
  const Joined shown = RunState.NamePart + PartExtension(n);
  SetAsidePlace place;
  FindSetAsidePlace(n, part, place);
  if (place.Full) {
    SayLine("Part " + shown + " does not match its check, and " + Decimal(kMostSetAsideCopies) +
            " copies of it are set aside already: it stays; " + AnnouncedName() +
            " is not joined.");
    LogWaiting(AnnouncedName(), "part " + shown + " does not match its check and stays");
    return;
  }
  const int result =
      place.Duplicate ? DosDelete(part.CStr()) : DosRenameNew(part.CStr(), place.Path.CStr());
  if (result != kDosOk) {
    SayLine("Part " + shown + " does not match its check and cannot be set aside (DOS error " +
            Decimal(result) + "): " + AnnouncedName() + " is not joined.");
    LogWaiting(AnnouncedName(), "part " + shown + " does not match its check and stays");
    return;
  }
  if (place.Duplicate) {
    SayLine("Part " + shown + " does not match its check, as the copy set aside as " + place.Path +
            ": deleted; " + AnnouncedName() + " waits for the right copy.");
    LogOutcome("deleted part " + shown + ": it does not match its check, as " + place.Path);
  } else {
    SayLine("Part " + shown + " does not match its check: set aside as " + place.Path + "; " +
            AnnouncedName() + " waits for the right copy.");
    LogOutcome("set aside part " + shown + " as " + place.Path + ": it does not match its check");
  }
}

// Part n is missing, or was set aside just now, and a copy set aside earlier matches its check:
// it is taken back under the part's name.
void TakeBackPart(const HeaderPlan& plan, int n) {
  const Joined part = PartInNsvDir(n);
  const Joined shown = RunState.NamePart + PartExtension(n);
  Joined copy;
  if (!FindMatchingSetAsideCopy(n, ExpectedPartSize(n, plan.Parts.Count, RunState.FileSize),
                                plan.Sums.Part[n], copy)) {
    return;
  }
  const int result = DosRenameNew(copy.CStr(), part.CStr());
  if (result != kDosOk) {
    SayLine("Part " + shown + " set aside as " + copy + " matches its check but cannot be taken " +
            "back (DOS error " + Decimal(result) + "): " + AnnouncedName() + " is not joined.");
    LogWaiting(AnnouncedName(), "part " + shown + " cannot be taken back from " + copy);
    return;
  }
  SayLine("Part " + shown + " set aside as " + copy + " matches its check: taken back for " +
          AnnouncedName() + ".");
  LogOutcome("took back part " + shown + " from " + copy + ": it matches its check");
}

// Every part that fails its check goes out of the way; one that cannot stays, and says so. Then
// every part whose right copy was set aside earlier comes back.
void SetAsideFailingParts(const HeaderPlan& plan) {
  for (int n = 0; n < plan.Parts.Count; ++n) {
    if (plan.Fails[n]) SetAsidePart(n);
  }
  for (int n = 0; n < plan.Parts.Count; ++n) {
    if (plan.TakeBack[n]) TakeBackPart(plan, n);
  }
}

void SayNoRoom(const HeaderPlan& plan) {
  SayLine(AnnouncedName() + " cannot be joined yet: " + RunState.NsvDir + " has " +
          DecimalText(plan.FreeBytes) + " bytes free, the join needs " +
          DecimalText(plan.NeededBytes) + "; the parts wait.");
  LogWaiting(AnnouncedName(), "no room: " + DecimalText(plan.FreeBytes) + " bytes free, " +
                                  DecimalText(plan.NeededBytes) + " needed");
}

// A killed run's join: the start of it under the file's name is deleted, so that the plan can go
// on as for a free name. False when it stays.
bool DeletePartMadeFile() {
  RunCommand("/c del " + AnnouncedFilePath() + ">NUL");
  if (OrdinaryFileSize(AnnouncedFilePath()) >= 0) {
    SayLine("Joining " + AnnouncedName() + " failed: " + AnnouncedFilePath() +
            ", made in part by an interrupted join, could not be deleted.");
    LogWaiting(AnnouncedName(), "the part-made file of an interrupted join could not be deleted");
    return false;
  }
  ClearJoinNote();
  return true;
}

}  // namespace

bool CarryOutRejoinPlan(const HeaderPlan& plan) {
  // A rejoin header that took the place of a staged header of this node's is treated as any
  // arrival; the staged transfer it ended is reported.
  if (plan.Replaced) SayStagedHeaderReplaced(plan.Record, plan.Header);
  SayLine("File Name is " + ShownSafely(plan.NameLine));
  if (plan.PartMade && !DeletePartMadeFile()) return false;
  // The noted join left nothing to finish or undo: the note is spent.
  if (plan.Interrupted && !plan.PartMade && plan.Action != ScanAction::kFinishJoin) {
    ClearJoinNote();
  }
  switch (plan.Action) {
    case ScanAction::kLeftAlone:
      SayHeaderLeftAlone("Header ", plan.Header, plan.Why.CStr());
      break;
    case ScanAction::kNotJoinable:
      SayNotJoinable();
      break;
    case ScanAction::kNameInTheWay:
      SayJoinedNameInTheWay();
      break;
    case ScanAction::kJoinWaits:
      SayWhyTheJoinWaits(plan);
      AskForMissingParts(plan);
      break;
    case ScanAction::kSetAside:
      SetAsideFailingParts(plan);
      AskForMissingParts(plan);
      break;
    case ScanAction::kNoRoom:
      SayNoRoom(plan);
      return false;
    case ScanAction::kJoin:
      return JoinAndDeleteParts(plan);
    case ScanAction::kFinishJoin:
      DeletePartsAndHeader(plan);
      break;
    case ScanAction::kMakeEmpty:
      return MakeEmptyFile(plan);
    case ScanAction::kSecondCopy:
      RemoveSecondCopy(plan);
      break;
    case ScanAction::kStagedStep:
    case ScanAction::kStagedWaits:
      break;
  }
  return true;
}

void SettleInterruptedJoin(const ScanReach& reach) {
  const JoinNote& note = reach.Interrupted;
  if (!note.Noted || reach.InterruptedMet) return;
  const Text<8> base = SplitPath(Joined(note.File)).Name;
  if (OrdinaryFileSize(NsvHeaderPath(RunState.NsvDir, base)) >= 0) return;
  // The killed run had deleted the parts and the header: the parts that waited for the join
  // come back, then the note is spent.
  PutBackWaitingPartsOf(base);
  ClearJoinNote();
}
