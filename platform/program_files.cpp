/*
 * Locates data files by reading the /proc/self/exe link, cutting off the program's name and
 * probing fixed paths built on what remains.
 */
#include "platform/program_files.h"

#include <limits.h>
#include <unistd.h>

std::string ProgramDirectory() {
  char path[PATH_MAX];
  // readlink adds no terminating NUL, so the string below is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string exe(path, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "" : exe.substr(0, slash);
}

std::vector<std::string> SharedFileCandidates(const std::string& name) {
  std::string dir = ProgramDirectory();
  if (dir.empty()) return {};
  return {dir + "/share/orbitplot/" + name, dir + "/../share/orbitplot/" + name};
}

std::string FindSharedFile(const std::string& name) {
  for (const std::string& path : SharedFileCandidates(name))
    if (access(path.c_str(), R_OK) == 0) return path;
  return "";
}
