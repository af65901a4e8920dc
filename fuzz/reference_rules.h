// Plain readings of the shared rules, written from the rules themselves over std::string, for
// the fuzz targets to hold the program's answers against: the text-to-number rule, the
// line-reading rules over a file's bytes, and the path rule with the scratch folder's drives
// (current drive D in BBS\NET, drive C at its root, no other drive).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace reference {

// ---- Text-to-number rule ----

struct Number {
  int32_t Value;
  int Code;  // 0, or the position (from 1) of the character rejected
};

inline int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Leading blanks (32 only), an optional sign, then decimal digits up to 2147483647, or "$" and
// hexadecimal digits filling at most 32 bits (from $80000000 up negative); every character
// must be used. An error gives 0 and the position of the character rejected, or the length
// plus 1 when the text ends before a digit.
inline Number TextToNumber(const std::string& text) {
  const size_t length = text.size();
  size_t at = 0;
  while (at < length && text[at] == ' ') ++at;
  bool negative = false;
  if (at < length && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  bool hex = at < length && text[at] == '$';
  if (hex) ++at;
  if (at == length) return {0, static_cast<int>(length) + 1};
  uint64_t magnitude = 0;
  for (; at < length; ++at) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    int digit = hex ? HexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return {0, static_cast<int>(at) + 1};
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (magnitude > (hex ? 0xFFFFFFFFull : 2147483647ull)) return {0, static_cast<int>(at) + 1};
  }
  uint32_t pattern = static_cast<uint32_t>(magnitude);
  if (negative) pattern = 0u - pattern;
  return {static_cast<int32_t>(pattern), 0};
}

// ---- Line-reading rules ----

// A file open for reading: its bytes up to the first Ctrl-Z, and the position reached.
class LineFile {
 public:
  explicit LineFile(const std::string& bytes) : bytes_(bytes.substr(0, bytes.find('\x1A'))) {}

  bool AtEnd() const { return at_ >= bytes_.size(); }

  // Up to and including the next CR, and one LF right after it.
  void SkipLine() {
    while (!AtEnd()) {
      if (bytes_[at_++] == '\r') {
        if (!AtEnd() && bytes_[at_] == '\n') ++at_;
        return;
      }
    }
  }

  // The characters up to the next CR or the end, at most `capacity` (and at most 255) of them;
  // then the rest of the line.
  std::string ReadTextLine(int capacity) {
    size_t keep = static_cast<size_t>(capacity < 255 ? capacity : 255);
    std::string line;
    while (!AtEnd() && bytes_[at_] != '\r' && line.size() < keep) line += bytes_[at_++];
    SkipLine();
    return line;
  }

  // Characters of code 0 to 32 passed over, then the word of characters above 32 (its first 32
  // count) read as a number. Not a number: `invalid`, 0, and the position stays after the word.
  int32_t ReadNumberLine(bool& invalid) {
    invalid = false;
    while (!AtEnd() && Code(bytes_[at_]) <= 32) ++at_;
    std::string word;
    while (!AtEnd() && Code(bytes_[at_]) > 32) {
      if (word.size() < 32) word += bytes_[at_];
      ++at_;
    }
    if (word.empty()) return 0;
    Number number = TextToNumber(word);
    if (number.Code != 0) {
      invalid = true;
      return 0;
    }
    SkipLine();
    return number.Value;
  }

 private:
  static int Code(char c) { return static_cast<unsigned char>(c); }

  std::string bytes_;
  size_t at_ = 0;
};

// ---- Path rule ----

inline char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The current directory of a drive in the scratch folder; false for an unmapped drive.
inline bool CurrentDir(char drive, std::string& directory) {
  if (drive == 'D') directory = "BBS\\NET";
  if (drive == 'C') directory = "";
  return drive == 'C' || drive == 'D';
}

// ExpandPath: drive letter, ":", the absolute form (cut to 255 characters, as the program's
// working text holds it), then each component in capitals, "." dropped, ".." taking the one
// before it but never climbing above the root; a backslash after a result that ends in ":".
inline std::string ExpandPath(const std::string& name) {
  bool hasDrive = name.size() >= 2 && name[1] == ':';
  char drive = hasDrive ? Upper(name[0]) : 'D';
  std::string rest = hasDrive ? name.substr(2) : name;
  std::string absolute = std::string(1, drive) + ":";
  std::string directory;
  if (!rest.empty() && rest[0] == '\\') {
    absolute += rest;
  } else if (CurrentDir(drive, directory)) {
    absolute += "\\" + directory + (directory.empty() ? "" : "\\") + rest;
  } else {
    absolute += "\\" + rest;
  }
  absolute = absolute.substr(0, 255);

  std::string components[256];
  int count = 0;
  size_t at = 3;  // after "X:\"
  for (;;) {
    size_t end = absolute.find('\\', at);
    std::string component = absolute.substr(at, end == std::string::npos ? end : end - at);
    for (char& c : component) c = Upper(c);
    if (component == "..") {
      if (count > 0) --count;
    } else if (component != ".") {
      components[count++] = component;
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  std::string result = absolute.substr(0, 2);
  for (int i = 0; i < count; ++i) result += "\\" + components[i];
  if (result.back() == ':') result += "\\";
  return result.substr(0, 255);
}

struct PathParts {
  std::string Dir, Name, Ext;
};

// SplitPath: the directory part up to the last backslash or ":" (67 characters kept), the base
// name up to the first dot after it (8 kept), the extension from that dot (4 kept).
inline PathParts SplitPath(const std::string& path) {
  size_t cut = path.find_last_of("\\:");
  cut = cut == std::string::npos ? 0 : cut + 1;
  std::string rest = path.substr(cut);
  size_t dot = rest.find('.');
  PathParts parts;
  parts.Dir = path.substr(0, cut).substr(0, 67);
  parts.Name = rest.substr(0, dot).substr(0, 8);
  parts.Ext = dot == std::string::npos ? "" : rest.substr(dot, 4);
  return parts;
}

}  // namespace reference
