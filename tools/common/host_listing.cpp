// A directory's files in one listing (host_listing.h).
#include "common/host_listing.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/dos.h"

namespace {

int ListingError(const std::error_code& failure) {
  if (failure == std::errc::no_such_file_or_directory || failure == std::errc::not_a_directory) {
    return kDosPathNotFound;
  }
  if (failure == std::errc::too_many_files_open ||
      failure == std::errc::too_many_files_open_in_system) {
    return kDosTooManyOpenFiles;
  }
  // Every other failure is reported as access denied.
  return kDosAccessDenied;
}

}  // namespace

int ListHostNames(const Joined& dosDir, std::vector<std::string>& names,
                  std::vector<std::string>* links) {
  names.clear();
  if (links != nullptr) links->clear();
  char host[kHostPathMax];
  const int resolved = DosHostPath(dosDir.CStr(), host, sizeof host);
  if (resolved != kDosOk) return resolved;
  std::error_code failure;
  std::filesystem::directory_iterator entry(host, failure);
  for (; !failure && entry != std::filesystem::directory_iterator(); entry.increment(failure)) {
    // The type queries get an error code of their own, so an entry that cannot be examined is left
    // out and does not end the loop through failure.
    std::error_code ignored;
    const std::string name = entry->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // This test must come before is_regular_file, which follows links and would list a link to a
    // file as the file itself.
    if (entry->is_symlink(ignored)) {
      if (links != nullptr) links->push_back(name);
      continue;
    }
    if (entry->is_regular_file(ignored)) names.push_back(name);
  }
  if (failure) {
    // A reading that fails midway gives empty lists, so a caller cannot take part of a directory
    // for the whole.
    names.clear();
    if (links != nullptr) links->clear();
    return ListingError(failure);
  }
  // The iterator promises no order, so the ascending order callers get is made here.
  std::sort(names.begin(), names.end());
  if (links != nullptr) std::sort(links->begin(), links->end());
  return kDosOk;
}
