// Helpers for tests that run the real programs in temporary directories.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// build/bin of the build under test, and the source tree.
std::string BinDir();
std::string SourceDir();
bool Sanitized();

// A fresh directory with a short host path (/tmp/plXXXXXX), removed with everything in it when
// the value goes; set PARLOWEN_KEEP_TEST_DIRS=1 to keep it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  // Path() + "/" + relative.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// For tests that call the program's procedures in-process: makes dir the current directory for
// the life of the value and starts the DOS services over it (the drive map and the current
// directory are read again); the old current directory comes back at the end, and the services
// are started over it again.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::string saved_;
};

// Sets or removes a variable of this process's environment.
void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);

// Keeps the values of environment variables and puts them back, set or unset, at the end.
class SavedVariables {
 public:
  explicit SavedVariables(std::vector<std::string> names);
  ~SavedVariables();
  SavedVariables(const SavedVariables&) = delete;
  SavedVariables& operator=(const SavedVariables&) = delete;

 private:
  std::vector<std::string> names_;
  std::vector<std::pair<bool, std::string>> values_;
};

// The DOS path of a host path: under the default drive map (C: is /) on POSIX, "C:\TMP\...";
// the path itself, with backslashes, on Windows.
std::string DosPath(const std::string& hostPath);

// Lines joined with CR LF after each one, the last included.
std::string CrLf(const std::vector<std::string>& lines);
// The lines of the usage screen, the banner first, as the operator sees them: held once, in
// tests/support/usage_screen.txt, for every test that expects the screen (none when the file
// cannot be read, which no screen matches).
std::vector<std::string> UsageScreenLines();

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
void MakeDirs(const std::string& path);
// NsvDir's memory of the files joined in it: it stays by design, and so may the temporary file
// it is written through (.parlowen-joined.new, after a killed run), so the listings below leave
// out every name that begins so; the tests of the memory read it by this name.
inline constexpr char kJoinedMemoryName[] = ".parlowen-joined";
// The sender's note of whole sends under way (.parlowen-sending, and its temporary) stays by
// design after a send that stopped; the tests of it read it by this name.
inline constexpr char kSendNoteName[] = ".parlowen-sending";
bool IsJoinedMemory(const std::string& name);
// The same holds for NsvDir's record of the transfers its node sent, and its temporary; its own
// tests read it by this name.
inline constexpr char kSentRecordName[] = ".parlowen-sent";
// And for the replies it refused, kept for parlowen-status.
inline constexpr char kRefusedRepliesName[] = ".parlowen-refused";
inline constexpr char kUnsentRepliesName[] = ".parlowen-unsent";
// And for the destination's memory of the parts it asked senders for.
inline constexpr char kAskedMemoryName[] = ".parlowen-asked";
// The memory of joins, the note of sends under way, the record of sent transfers, the
// refusals or the memory of asking: what the listings below leave out.
bool IsNodeRecord(const std::string& name);
// The names in a directory, sorted, without ".", ".." and those node records.
std::vector<std::string> ListDir(const std::string& path);
// Every file below the root, by relative path, with its bytes ("<dir>" for a directory): two
// snapshots compare equal when nothing below the root changed.
std::map<std::string, std::string> Snapshot(const std::string& root);
// The text with a to z in capitals, as DOS names are shown.
std::string Upper(std::string text);
// The pieces joined into one text. (g++ -O3 warns falsely, -Wrestrict, on some chains of
// "literal" + std::string that it inlines; joining here keeps those chains out of the tests.)
std::string Concat(std::initializer_list<std::string_view> pieces);
// Bytes 0..size-1 of a repeatable pseudo-random stream for the seed.
std::string RandomBytes(size_t size, unsigned seed);

// ---- Running the programs (POSIX host only) ----

// The environment of a run: "NAME=value" entries.
using Environment = std::vector<std::string>;
// PATH with BinDir() first, then /usr/bin:/bin; COMSPEC naming BinDir()/doscmd; HOME; TZ=UTC;
// ASAN_OPTIONS for libfaketime beside the sanitizers.
Environment BaseEnvironment();
void SetVar(Environment& env, const std::string& name, const std::string& value);
void UnsetVar(Environment& env, const std::string& name);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output
  std::string err;  // standard error (the console)
};

struct RunOptions {
  std::string cwd;  // empty: the test's own
  Environment env = BaseEnvironment();
  std::string input;                // standard input
  std::vector<std::string> prefix;  // words before the program, e.g. Faketime("2026-12-21")
};

// Runs argv[0] (a path, or a name looked up in BinDir()) with the arguments and waits.
RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = RunOptions());

// Runs BinDir()/parlowen with the words, as the options say but with the prefix words before it.
RunResult RunParlowen(const std::vector<std::string>& words, RunOptions options,
                      const std::vector<std::string>& prefix);

// Runs every command at the same moment, with the options (input none), and waits for them all:
// each is started and then held at a gate until all are started. Gives their results in order.
std::vector<RunResult> RunAtOnce(const std::vector<std::vector<std::string>>& commands,
                                 const RunOptions& options = RunOptions());

// Makes the runs with env record every command tail they hand to the interpreter, one a line,
// in logPath (the interpreter is tests/support/recording_interpreter.sh, which then runs doscmd).
void RecordCommands(Environment& env, const std::string& logPath);
// The recorded command tails, in the order run; none when nothing was recorded.
std::vector<std::string> RecordedCommands(const std::string& logPath);

// The words that run a program on the given local date ("YYYY-MM-DD"), noon. A program of
// BinDir() run under them runs from DatedBinDir().
std::vector<std::string> Faketime(const std::string& date);
// The directory of the dated build: parlowen linked with the shared C library, which
// libfaketime can move the date of (the installed one links it in), beside links to the other
// programs of BinDir(); BinDir() itself in a build without it.
std::string DatedBinDir();

}  // namespace testsupport
