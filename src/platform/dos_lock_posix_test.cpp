// The directory lock: one process at a time, a bounded wait, and a lock that ends with its
// process however the process ends. Each holder and waiter is a child process of the test.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "support/dos_test_fixture.h"

using dostest::DosTest;
using testsupport::Exists;
using testsupport::WriteFile;

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kLockFile[] = ".parlowen-lock";
// A small hidden file beside the lock, and the temporary file it is written through.
constexpr char kMemory[] = ".parlowen-joined";
constexpr char kMemoryTemporary[] = ".parlowen-joined.new";

// A child process that takes the lock on a directory and holds it until told to end.
class Holder {
 public:
  // Forks the child, which tries DosLockDirectory; `then`, when given, runs in the child once it
  // holds the lock.
  void Spawn(const std::string& dosDir, const std::string& waitSeconds, void (*then)() = nullptr) {
    int hold[2];
    if (pipe(report_) != 0 || pipe(hold) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Only its own pipe ends: the ends of other holders would keep them from ending.
      for (int fd = 3; fd < 1024; ++fd) {
        if (fd != report_[1] && fd != hold[0]) close(fd);
      }
      setenv("PARLOWEN_LOCK_WAIT", waitSeconds.c_str(), 1);
      const char result = static_cast<char>(DosLockDirectory(dosDir.c_str(), kLockFile));
      (void)!write(report_[1], &result, 1);
      if (result != kDosOk) _exit(0);
      if (then != nullptr) then();
      char byte;
      (void)!read(hold[0], &byte, 1);  // until the test closes its end
      DosExit(0);
    }
    close(report_[1]);
    close(hold[0]);
    hold_ = hold[1];
  }
  // The child's result of DosLockDirectory, once it has one (it keeps running when it got the
  // lock).
  int Result() {
    char result = -1;
    const bool got = read(report_[0], &result, 1) == 1;
    close(report_[0]);
    return got ? result : -1;
  }
  int Start(const std::string& dosDir, const std::string& waitSeconds, void (*then)() = nullptr) {
    Spawn(dosDir, waitSeconds, then);
    return Result();
  }
  // Lets the child end through DosExit, and waits for it.
  void End() {
    if (hold_ >= 0) close(hold_);
    hold_ = -1;
    Wait();
  }
  void Kill() {
    kill(pid_, SIGKILL);
    End();
  }
  ~Holder() { End(); }
  pid_t Pid() const { return pid_; }

 private:
  void Wait() {
    if (pid_ <= 0) return;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int report_[2] = {-1, -1};
  int hold_ = -1;
};

class DosLockTest : public DosTest {
 protected:
  // The result of one attempt by a new child that waits `seconds`, and how long it took.
  int TryFor(const std::string& seconds, Clock::duration* took = nullptr) {
    Holder waiter;
    const auto start = Clock::now();
    const int result = waiter.Start(Dos("nsv"), seconds);
    if (took != nullptr) *took = Clock::now() - start;
    return result;
  }
  void SetUp() override {
    DosTest::SetUp();
    testsupport::MakeDirs(Path("nsv"));
  }
};

TEST_F(DosLockTest, OneHolderAtATimeAndTheLockFileGoesWithIt) {
  Holder holder;
  ASSERT_EQ(holder.Start(Dos("nsv"), "0"), kDosOk);
  EXPECT_TRUE(Exists(Path("nsv/") + kLockFile));
  // No DOS search sees the lock file.
  DosSearchRec rec{};
  EXPECT_EQ(DosFindFirst((Dos("nsv") + "\\*.*").c_str(), kAttrArchive | kAttrHidden, rec),
            kDosFileNotFound);

  Clock::duration took{};
  EXPECT_EQ(TryFor("1", &took), kDosLockViolation);
  EXPECT_GE(took, std::chrono::milliseconds(950));
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(TryFor("0"), kDosLockViolation);

  holder.End();
  EXPECT_FALSE(Exists(Path("nsv/") + kLockFile));
  EXPECT_EQ(TryFor("0"), kDosOk);
  EXPECT_FALSE(Exists(Path("nsv/") + kLockFile));
}

// A waiter gets the lock as soon as the holder ends, and then holds it alone: a third process,
// coming after the holder removed its lock file, must wait for the waiter.
TEST_F(DosLockTest, AWaiterTakesOverWhenTheHolderEnds) {
  Holder holder;
  ASSERT_EQ(holder.Start(Dos("nsv"), "0"), kDosOk);
  Holder waiter;
  waiter.Spawn(Dos("nsv"), "20");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  holder.End();
  EXPECT_EQ(waiter.Result(), kDosOk);
  EXPECT_EQ(TryFor("0"), kDosLockViolation);
  waiter.End();
  EXPECT_EQ(TryFor("0"), kDosOk);
}

// Killed, the holder leaves its lock file, but not its lock; nor does a program it started and
// that outlives it hold the lock.
TEST_F(DosLockTest, AKilledHolderLeavesTheDirectoryUnlocked) {
  Holder holder;
  ASSERT_EQ(holder.Start(Dos("nsv"), "0",
                         [] {
                           const char* args[] = {"-c", "touch started; sleep 3"};
                           int status = 0;
                           DosExec("/bin/sh", 2, args, kNoHandle, kNoHandle, status);
                         }),
            kDosOk);
  for (int i = 0; i < 200 && !Exists(Path("started")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(Exists(Path("started")));
  holder.Kill();
  EXPECT_TRUE(Exists(Path("nsv/") + kLockFile));
  Clock::duration took{};
  EXPECT_EQ(TryFor("5", &took), kDosOk);
  EXPECT_LT(took, std::chrono::seconds(1));
}

// A keyboard break cuts the wait short: the run can then end with "^C" at once.
// Many runs coming and going at once: each waits its turn and gets the lock, also the one that
// opened the lock file just as its holder removed it in ending.
TEST_F(DosLockTest, RunsThatComeAndGoAtOnceEachGetTheLock) {
  constexpr int kLoopers = 8;
  constexpr int kRunsEach = 40;
  const std::string dir = Dos("nsv");
  pid_t loopers[kLoopers];
  for (pid_t& looper : loopers) {
    looper = fork();
    if (looper != 0) continue;
    int refused = 0;
    for (int run = 0; run < kRunsEach; ++run) {
      const pid_t child = fork();
      if (child == 0) {
        setenv("PARLOWEN_LOCK_WAIT", "60", 1);
        DosExit(DosLockDirectory(dir.c_str(), kLockFile));
      }
      int status = 0;
      waitpid(child, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != kDosOk) ++refused;
    }
    _exit(refused == 0 ? 0 : 1);
  }
  int failedLoopers = 0;
  for (const pid_t looper : loopers) {
    int status = 0;
    waitpid(looper, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failedLoopers;
  }
  EXPECT_EQ(failedLoopers, 0);
  EXPECT_FALSE(Exists(Path("nsv/") + kLockFile));
}

TEST_F(DosLockTest, AKeyboardBreakEndsTheWait) {
  Holder holder;
  ASSERT_EQ(holder.Start(Dos("nsv"), "0"), kDosOk);
  Holder waiter;
  const auto start = Clock::now();
  waiter.Spawn(Dos("nsv"), "30");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(kill(waiter.Pid(), SIGINT), 0);
  EXPECT_EQ(waiter.Result(), kDosLockViolation);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

TEST_F(DosLockTest, ADirectoryThatIsNotThereCannotBeLocked) {
  WriteFile(Path("file"), "not a directory");
  for (const char* dir : {"missing", "file", "missing\\deeper"}) {
    SCOPED_TRACE(dir);
    Holder holder;
    EXPECT_EQ(holder.Start(Dos(dir), "0"), kDosPathNotFound);
  }
  EXPECT_EQ(testsupport::ReadFile(Path("file")), "not a directory");
}

// The holder's note in the lock file: readable by any process while the lock is held, kept with
// the lock file when the holder ends with a note left (killed or not), and gone with the file once
// a holder has cleared it.
TEST_F(DosLockTest, ANoteLeftInTheLockFileWaitsForTheNextHolder) {
  const auto readNote = [this] {
    char note[64];
    int length = -1;
    EXPECT_EQ(DosReadHiddenFile(Dos("nsv").c_str(), kLockFile, note, sizeof note, length), kDosOk);
    EXPECT_EQ(static_cast<int>(std::strlen(note)), length);
    return std::string(note);
  };
  EXPECT_EQ(readNote(), "");  // no lock file: no note
  Holder holder;
  ASSERT_EQ(holder.Start(Dos("nsv"), "0",
                         [] {
                           DosWriteLockFile("a longer first note\r\n", 21);
                           DosWriteLockFile("joining A.ZIP 5 -\r\n", 19);
                         }),
            kDosOk);
  // The child reports the lock before it writes its note.
  std::string held;
  for (int i = 0; i < 200 && held != "joining A.ZIP 5 -\r\n"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    held = readNote();
  }
  EXPECT_EQ(held, "joining A.ZIP 5 -\r\n");
  holder.End();
  EXPECT_TRUE(Exists(Path("nsv/") + kLockFile));
  EXPECT_EQ(readNote(), "joining A.ZIP 5 -\r\n");

  Holder next;
  ASSERT_EQ(next.Start(Dos("nsv"), "0", [] { DosWriteLockFile("", 0); }), kDosOk);
  next.End();
  EXPECT_FALSE(Exists(Path("nsv/") + kLockFile));
  EXPECT_EQ(DosWriteLockFile("x", 1), kDosInvalidHandle) << "no directory is locked";
}

// The memory of joined files: written whole by the holder (its result left as the note, for the
// test to read), read by any process, kept when the holder ends; a link or a second name of
// another file planted under its name or its temporary file's is never written through.
TEST_F(DosLockTest, TheMemoryOfJoinedFilesIsWrittenWholeAndOnlyByTheHolder) {
  const auto readMemory = [this](int expected) {
    char memory[64];
    int length = -1;
    EXPECT_EQ(DosReadHiddenFile(Dos("nsv").c_str(), kMemory, memory, sizeof memory, length),
              expected);
    return std::string(memory, static_cast<size_t>(length));
  };
  const auto writeInHolder = [this] {
    Holder holder;
    EXPECT_EQ(holder.Start(Dos("nsv"), "0",
                           [] {
                             const int result = DosWriteHiddenFile(
                                 kMemory, kMemoryTemporary, "03 04 5 00000000 A.ZIP\r\n", 24);
                             const char note[2] = {static_cast<char>('0' + result / 10),
                                                   static_cast<char>('0' + result % 10)};
                             DosWriteLockFile(note, 2);
                           }),
              kDosOk);
    holder.End();
    char note[8];
    int length = 0;
    DosReadHiddenFile(Dos("nsv").c_str(), kLockFile, note, sizeof note, length);
    std::filesystem::remove(Path("nsv/") + kLockFile);
    return std::string(note);
  };
  EXPECT_EQ(readMemory(kDosOk), "");  // no memory: nothing remembered
  EXPECT_EQ(DosWriteHiddenFile(kMemory, kMemoryTemporary, "x", 1), kDosInvalidHandle)
      << "no directory is locked";
  WriteFile(Path("nsv/.parlowen-joined.new"), "left by a killed run, and longer than the memory");
  EXPECT_EQ(writeInHolder(), "00");
  EXPECT_EQ(readMemory(kDosOk), "03 04 5 00000000 A.ZIP\r\n");
  EXPECT_FALSE(Exists(Path("nsv/.parlowen-joined.new")));

  const std::string target = Path("precious");
  for (const char* planted : {"memory: symbolic link", "temporary: symbolic link",
                              "temporary: hard link", "temporary: directory"}) {
    SCOPED_TRACE(planted);
    const std::string kind = planted;
    const std::string at =
        Path("nsv/") + (kind.starts_with("memory") ? ".parlowen-joined" : ".parlowen-joined.new");
    std::filesystem::remove_all(Path("nsv/.parlowen-joined"));
    std::filesystem::remove_all(Path("nsv/.parlowen-joined.new"));
    WriteFile(target, "the operator's");
    if (kind.ends_with("symbolic link")) {
      std::filesystem::create_symlink(target, at);
    } else if (kind.ends_with("hard link")) {
      std::filesystem::create_hard_link(target, at);
    } else {
      testsupport::MakeDirs(at);
    }
    if (kind.starts_with("memory")) {
      EXPECT_EQ(readMemory(kDosFileExists), "");
      EXPECT_EQ(writeInHolder(), "00");  // the link itself is replaced
      EXPECT_EQ(readMemory(kDosOk), "03 04 5 00000000 A.ZIP\r\n");
    } else {
      EXPECT_NE(writeInHolder(), "00");
      EXPECT_EQ(readMemory(kDosOk), "");
    }
    EXPECT_EQ(testsupport::ReadFile(target), "the operator's");
  }

  // No bytes to keep: the file goes, and a link in its place is refused, its target kept.
  const auto removeInHolder = [this] {
    Holder holder;
    EXPECT_EQ(holder.Start(Dos("nsv"), "0",
                           [] {
                             const int result =
                                 DosWriteHiddenFile(kMemory, kMemoryTemporary, "", 0);
                             const char note[2] = {static_cast<char>('0' + result / 10),
                                                   static_cast<char>('0' + result % 10)};
                             DosWriteLockFile(note, 2);
                           }),
              kDosOk);
    holder.End();
    const std::string note = testsupport::ReadFile(Path("nsv/") + kLockFile);
    std::filesystem::remove(Path("nsv/") + kLockFile);
    return note;
  };
  std::filesystem::remove_all(Path("nsv/.parlowen-joined"));
  std::filesystem::remove_all(Path("nsv/.parlowen-joined.new"));
  EXPECT_EQ(writeInHolder(), "00");
  EXPECT_EQ(removeInHolder(), "00");
  EXPECT_FALSE(Exists(Path("nsv/.parlowen-joined")));
  EXPECT_EQ(removeInHolder(), "00") << "none there is removed already";
  std::filesystem::create_symlink(target, Path("nsv/.parlowen-joined"));
  EXPECT_NE(removeInHolder(), "00");
  EXPECT_EQ(testsupport::ReadFile(target), "the operator's");
}

// Something other than an ordinary file of its own under the lock file's name is refused: the
// lock is not taken, nothing is written through it, and no note is read from it.
TEST_F(DosLockTest, APlantedLockFileIsRefused) {
  const std::string lock = Path("nsv/") + kLockFile;
  const std::string target = Path("precious");
  for (const char* planted : {"symbolic link", "dangling link", "directory", "hard link"}) {
    SCOPED_TRACE(planted);
    std::filesystem::remove_all(lock);
    WriteFile(target, "joining A.ZIP 5 -\r\n");
    const std::string kind = planted;
    if (kind == "symbolic link") {
      std::filesystem::create_symlink(target, lock);
    } else if (kind == "dangling link") {
      std::filesystem::create_symlink(Path("nowhere"), lock);
    } else if (kind == "directory") {
      testsupport::MakeDirs(lock);
    } else {
      std::filesystem::create_hard_link(target, lock);
    }
    Holder holder;
    EXPECT_EQ(holder.Start(Dos("nsv"), "0"), kDosFileExists);
    char note[64];
    int length = -1;
    EXPECT_EQ(DosReadHiddenFile(Dos("nsv").c_str(), kLockFile, note, sizeof note, length),
              kDosFileExists);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(testsupport::ReadFile(target), "joining A.ZIP 5 -\r\n");
    EXPECT_FALSE(Exists(Path("nowhere")));
  }
}

TEST_F(DosLockTest, WaitSecondsComeFromTheEnvironment) {
  const std::pair<const char*, int> cases[] = {
      {nullptr, 60}, {"", 60},   {"0", 0},   {"5", 5},   {"3600", 3600},
      {"3601", 60},  {"-1", 60}, {"2s", 60}, {" 5", 60}, {"99999999999", 60},
  };
  for (const auto& [text, seconds] : cases) {
    SCOPED_TRACE(text == nullptr ? "absent" : text);
    if (text == nullptr) {
      unsetenv("PARLOWEN_LOCK_WAIT");
    } else {
      setenv("PARLOWEN_LOCK_WAIT", text, 1);
    }
    EXPECT_EQ(DosLockWaitSeconds(), seconds);
  }
  unsetenv("PARLOWEN_LOCK_WAIT");
}

}  // namespace
