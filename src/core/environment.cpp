// The environment rule: the name in capitals (its first 31 characters) and "=" against the start
// of each entry, byte for byte; the value of the first match, at most 255 characters.
#include "core/environment.h"

#include <cstring>

#include "platform/dos.h"

namespace {

Text<32> EntryPrefix(const char* name) {
  Text<31> upper;
  for (const char* c = name; *c != '\0'; ++c) {
    upper.Append(DosUpper(*c));
  }
  Text<32> prefix = upper;
  prefix.Append('=');
  return prefix;
}

}  // namespace

namespace {

// The value of the first entry that matches, or nullptr.
const char* FindValue(const char* name) {
  Text<32> prefix = EntryPrefix(name);
  size_t prefixLength = static_cast<size_t>(prefix.Length());
  int count = DosEnvCount();
  for (int i = 0; i < count; ++i) {
    const char* entry = DosEnvString(i);
    if (std::strncmp(entry, prefix.Data(), prefixLength) == 0) return entry + prefixLength;
  }
  return nullptr;
}

}  // namespace

Text<255> EnvironmentValue(const char* name) {
  const char* value = FindValue(name);
  return value != nullptr ? Text<255>(value) : Text<255>();
}

int EnvironmentValueLength(const char* name) {
  const char* value = FindValue(name);
  return value != nullptr ? static_cast<int>(std::strlen(value)) : -1;
}
