// What the fuzz targets share: the stop on a broken expectation, the soundness checks of a
// bounded text and of the run state around an operation, and the scratch folder that the targets
// that touch files or the path rule work in.
#pragma once

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "core/text.h"

// A broken expectation is a finding: say what broke and abort, so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition, ...)                                                                 \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      std::fprintf(stderr, "\n%s:%d: expectation broken: %s\n  ", __FILE__, __LINE__, #condition); \
      std::fprintf(stderr, __VA_ARGS__);                                                           \
      std::fprintf(stderr, "\n");                                                                  \
      std::abort();                                                                                \
    }                                                                                              \
  } while (0)

// Bytes shown with C escapes, for the messages of FUZZ_CHECK.
inline std::string Shown(const char* bytes, size_t count) {
  std::string shown = "\"";
  for (size_t i = 0; i < count; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      shown += '\\';
      shown += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      shown += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
    }
  }
  return shown + "\"";
}
inline std::string Shown(const std::string& bytes) {
  return Shown(bytes.data(), bytes.size());
}
template <int N>
std::string Shown(const Text<N>& text) {
  return Shown(text.Data(), static_cast<size_t>(text.Length()));
}

template <int N>
std::string AsString(const Text<N>& text) {
  return std::string(text.Data(), static_cast<size_t>(text.Length()));
}

// A text holds 0 to N characters and stays NUL-terminated for the platform services.
template <int N>
void CheckSound(const Text<N>& text, const char* what) {
  FUZZ_CHECK(text.Length() >= 0 && text.Length() <= N, "%s: length %d in a text[%d]", what,
             text.Length(), N);
  FUZZ_CHECK(text.CStr()[text.Length()] == '\0', "%s: no NUL after its %d characters", what,
             text.Length());
}

// A write past a field of RunState lands in the next field, where AddressSanitizer does not see
// it. The guard takes a copy of the record's bytes; the fields an operation may set are then
// copied over from the live record, and every other byte must be as it was.
class RunStateGuard {
 public:
  RunStateGuard() { std::memcpy(before_, &RunState, sizeof RunState); }
  void Allow(const void* field, size_t size) {
    size_t offset = static_cast<size_t>(static_cast<const char*>(field) -
                                        reinterpret_cast<const char*>(&RunState));
    std::memcpy(before_ + offset, field, size);
  }
  void Check(const char* operation) const {
    const char* now = reinterpret_cast<const char*>(&RunState);
    for (size_t i = 0; i < sizeof RunState; ++i) {
      FUZZ_CHECK(now[i] == before_[i], "%s changed byte %zu of RunState, outside its fields",
                 operation, i);
    }
  }

 private:
  char before_[sizeof(RunStateRecord)];
};
#define ALLOW_FIELD(guard, field) (guard).Allow(&RunState.field, sizeof RunState.field)

// Every text field of RunState filled to its capacity, so that a stray write shows as a change.
inline void FillRunStateTexts() {
  auto fill = [](auto& text) {
    char chars[256];
    std::memset(chars, '~', sizeof chars);
    text.Assign(chars, text.kCapacity);
  };
  fill(RunState.FileName);
  fill(RunState.NsvDir);
  fill(RunState.StagedNode);
  fill(RunState.Node);
  fill(RunState.PartText);
  fill(RunState.FullPath);
  fill(RunState.DirPart);
  fill(RunState.NamePart);
  fill(RunState.ExtPart);
  fill(RunState.ConfigPath);
}

// The scratch folder: ROOT/BBS/NET, made once per fuzzing process under $TMPDIR (or /tmp) and
// made the current directory, with PARLOWEN_DRIVES "C=/;D=ROOT". The DOS view is then the same
// on every machine and in every run, whatever ROOT is: current drive D, current directory
// BBS\NET, drive C at its root, every other drive unmapped. It is removed when the process ends
// normally; after a finding it stays for a look.
namespace scratch {

// Plain arrays: the removal runs at exit, after static objects may have gone.
inline char gRoot[PATH_MAX];
inline constexpr int kMaxFiles = 4;
inline char gFiles[kMaxFiles][PATH_MAX];
inline int gFileCount = 0;

inline std::string Folder(const char* below) {
  return std::string(gRoot) + below;
}

inline void Remove() {
  for (int i = 0; i < gFileCount; ++i) unlink(gFiles[i]);
  if (chdir("/") != 0) return;
  rmdir(Folder("/BBS/NET").c_str());
  rmdir(Folder("/BBS").c_str());
  rmdir(gRoot);
}

// libFuzzer reads its corpus and writes what it finds by the paths on its command line, after
// LLVMFuzzerInitialize has run: a relative path there is made absolute before the target leaves
// the directory it was started in.
inline void MakePathArgumentsAbsolute(int* argc, char*** argv) {
  static const char* const kPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                           "-merge_control_file=", "-features_dir="};
  static std::vector<std::string> rewritten;  // lives as long as libFuzzer uses *argv
  rewritten.reserve(static_cast<size_t>(*argc));
  char cwd[PATH_MAX];
  FUZZ_CHECK(getcwd(cwd, sizeof cwd) != nullptr, "getcwd: %s", std::strerror(errno));
  for (int i = 1; i < *argc; ++i) {
    std::string argument = (*argv)[i];
    size_t pathAt = std::string::npos;
    if (argument[0] != '-') pathAt = 0;
    for (const char* flag : kPathFlags) {
      if (argument.rfind(flag, 0) == 0) pathAt = std::strlen(flag);
    }
    if (pathAt == std::string::npos || pathAt >= argument.size() || argument[pathAt] == '/') {
      continue;
    }
    argument.insert(pathAt, std::string(cwd) + "/");
    rewritten.push_back(argument);
    (*argv)[i] = rewritten.back().data();
  }
}

inline void Enter(int* argc, char*** argv) {
  MakePathArgumentsAbsolute(argc, argv);
  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/parlowen-fuzz-XXXXXX";
  std::vector<char> made(pattern.begin(), pattern.end());
  made.push_back('\0');
  FUZZ_CHECK(mkdtemp(made.data()) != nullptr, "mkdtemp %s: %s", pattern.c_str(),
             std::strerror(errno));
  FUZZ_CHECK(realpath(made.data(), gRoot) != nullptr, "realpath: %s", std::strerror(errno));
  FUZZ_CHECK(mkdir(Folder("/BBS").c_str(), 0755) == 0, "mkdir: %s", std::strerror(errno));
  FUZZ_CHECK(mkdir(Folder("/BBS/NET").c_str(), 0755) == 0, "mkdir: %s", std::strerror(errno));
  FUZZ_CHECK(chdir(Folder("/BBS/NET").c_str()) == 0, "chdir: %s", std::strerror(errno));
  FUZZ_CHECK(setenv("PARLOWEN_DRIVES", ("C=/;D=" + Folder("")).c_str(), 1) == 0, "setenv failed");
  std::atexit(Remove);
}

// Writes the bytes as the file NAME in ROOT/BBS/NET, the current directory, replacing it.
inline void WriteFile(const char* name, const uint8_t* data, size_t size) {
  const std::string host = Folder("/BBS/NET/") + name;
  bool known = false;
  for (int i = 0; i < gFileCount; ++i) known = known || host == gFiles[i];
  if (!known) {
    FUZZ_CHECK(gFileCount < kMaxFiles && host.size() < PATH_MAX, "too many scratch files");
    std::strcpy(gFiles[gFileCount++], host.c_str());
  }
  FILE* file = std::fopen(name, "wb");
  FUZZ_CHECK(file != nullptr, "create %s: %s", name, std::strerror(errno));
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size, "write %s", name);
  FUZZ_CHECK(std::fclose(file) == 0, "close %s", name);
}

}  // namespace scratch
