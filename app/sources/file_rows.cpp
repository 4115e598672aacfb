/*
 * Streams a user's file line by line, reports unusable rows on standard error and counts them.
 * Callers open it, take lines until none is left, then ask Finish whether the reading ended
 * cleanly.
 */
#include "app/sources/file_rows.h"

#include <cstdio>

#include "platform/text_file.h"

bool FileRows::Open(const std::string& path, std::string& problem) {
  if (!lines_.Open(path, problem)) return false;
  file_ = TextFileName(path);
  return true;
}

bool FileRows::Next(TextLine& line) {
  while (lines_.Next(line)) {
    if (!line.too_long) return true;
    Skip(line.number, lines_.TooLongText());
  }
  return false;
}

void FileRows::Skip(long long number, const std::string& why) {
  std::fprintf(stderr, "%s: %s:%lld: %s; row skipped\n", title_.c_str(), file_.c_str(), number, why.c_str());
  ++failed_;
}

void FileRows::Note(long long number, const std::string& note) const {
  std::fprintf(stderr, "%s: %s:%lld: %s\n", title_.c_str(), file_.c_str(), number, note.c_str());
}

bool FileRows::Finish(std::string& problem, long long& failed) const {
  if (!lines_.problem().empty()) {
    problem = lines_.problem();
    return false;
  }
  // Set only after a clean end; when the reading stopped short, the caller's count keeps its old
  // value.
  failed = failed_;
  return true;
}
