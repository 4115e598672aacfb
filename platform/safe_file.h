// Files written whole or not at all.
//
// A SafeFile writes into a temporary of its own next to the destination,
// ".NAME.XXXXXX.tmp" (six random letters or digits, made with O_EXCL), and
// Commit() puts it in the destination's place by rename only once it is
// complete: the data is fsynced before the rename, the directory after it.
// Until then the destination stays as it was, byte for byte, and Abandon()
// (or the destructor) removes the temporary. A process killed outright
// (SIGKILL, a power cut) can leave at most a stray temporary, never a
// half-written destination; two writers of one path each rename a whole
// file, and the last rename wins.
//
// Signals: while a SafeFile is open, every signal that would end the
// process by its default action (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE,
// SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ) and that nobody handles or
// ignores removes the temporaries first, then ends the process as before.
// A program with handlers of its own calls AbandonSafeFilesFromSignal()
// where its handler ends the process at once; when it ends through its
// normal way out instead, the SafeFiles are abandoned there.
//
// The temporary gets the mode a newly made file would (0666 less the umask,
// or the directory's default ACL); when it replaces a regular file it takes
// that file's owner and permission bits where it may, so replacing a file
// does not change who may read it (other hard links keep the old contents).
//
// A destination that is a symbolic link is followed to its final target,
// and the target is replaced: the link stays a link. A destination that is
// not a regular file (a device such as /dev/null or /dev/full, a FIFO, a
// terminal) cannot be replaced without replacing the node, so it is opened
// and written directly, as any program would; Abandon() then passes on
// what was written so far and stops.
//
// Use:
//   SafeFile out;
//   if (!out.Open(path, &why)) ...;           // before the work: fails early
//   std::fputs(text, out.Stream()); ...
//   if (!out.Commit(&why)) ...;               // "cannot write PATH: why"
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
  // anything is written. False with *why (the system's reason: "No such file
  // or directory", "Permission denied", ...) and nothing made. A SafeFile
  // already open is abandoned first.
  bool Open(const std::string& path, std::string* why);
  bool IsOpen() const;
  // The stream to write into; nullptr when not open. It stays the
  // SafeFile's: never fclose it.
  std::FILE* Stream() const;
  // True when the destination is written directly (not a regular file).
  bool Direct() const;
  // The errno of the first write that failed (ENOSPC, EFBIG, EIO, ...), 0
  // while every write so far went through. Writes are buffered: a failure
  // shows once the buffer goes out, at the latest in Commit().
  int Error() const;

  // Flushes and fsyncs what was written, renames it over the destination
  // and fsyncs the directory. False with *why when a write or any of these
  // steps failed (the first write error is the one told); then the
  // temporary is removed and the destination is as it was. Closed either
  // way. A failed sync of the directory is not a failure: the file is in
  // place, and a crash could at worst bring back the old whole file.
  bool Commit(std::string* why);
  // Removes the temporary, leaving the destination as it was; what is still
  // buffered is dropped (written, for a destination written directly).
  // Does nothing when not open.
  void Abandon();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Removes the temporary of every SafeFile still open, with async-signal-safe
// calls only (unlink), for a signal handler that is about to end the
// process at once. The SafeFiles themselves are left as they are: the
// process is not to go on using them.
void AbandonSafeFilesFromSignal();
