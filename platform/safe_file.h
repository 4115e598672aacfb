// Files written whole or not at all.
//
// A SafeFile writes into a temporary of its own next to the destination
// (".NAME.orbitplot-XXXXXX", made with O_EXCL), and Commit() puts it in the
// destination's place by rename only once it is complete: the data is
// fsynced before the rename, the directory after it. Until then the
// destination stays as it was, and Abandon() (or the destructor) removes the
// temporary. A process killed outright can leave at most a stray temporary,
// never a half-written destination; two writers of one path each rename a
// whole file, and the last rename wins.
//
// The temporary gets the mode a newly made file would (0666 less the umask);
// when it replaces a regular file it takes that file's permission bits, so
// replacing a file does not change who may read it (the owner becomes the
// writer, and other hard links keep the old contents).
//
// A destination that is a symbolic link is followed to its final target,
// and the target is replaced: the link stays a link. A destination that is
// not a regular file (a device such as /dev/null or /dev/full, a FIFO, a
// terminal) cannot be replaced without replacing the node, so it is opened
// and written directly, as any program would.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

class SafeFile {
 public:
  SafeFile();
  ~SafeFile();  // Abandon()
  SafeFile(SafeFile&&) noexcept;
  SafeFile& operator=(SafeFile&&) noexcept;
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  // Makes the temporary for `path` (or opens a destination that is not a
  // regular file), so that a file that cannot be written is found before
  // anything is written. False with *why (the system's reason: no such
  // directory, permission denied, a read-only file) and nothing made. A
  // SafeFile already open is abandoned first.
  bool Open(const std::string& path, std::string* why);
  bool IsOpen() const;
  // The stream to write into; nullptr when not open. It stays the
  // SafeFile's: never fclose it.
  std::FILE* Stream() const;
  // True when the destination is written directly (not a regular file).
  bool Direct() const;

  // Flushes and fsyncs what was written, renames it over the destination
  // and fsyncs the directory. False with *why when a write or any of these
  // steps failed (the first write error is the one told); then the
  // temporary is removed and the destination is as it was. Closed either
  // way. A failed sync of the directory is not a failure: the file is in
  // place, and a crash could at worst bring back the old whole file.
  bool Commit(std::string* why);
  // Removes the temporary, leaving the destination as it was; what is still
  // buffered is dropped. Does nothing when not open.
  void Abandon();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
