#include "platform/safe_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

struct SafeFile::Impl {
  int fd = -1;
  std::FILE* stream = nullptr;
  std::string destination;  // the final target, links followed
  std::string temporary;    // empty when the destination is written directly
  int slot = -1;            // the temporary's place in the registry, -1 none
  int write_error = 0;      // errno of the first write (or close) that failed
  bool discarding = false;  // abandoned: what is still buffered is dropped
};

namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows
constexpr char kSuffix[] = ".tmp";
constexpr size_t kRandomChars = 6;
constexpr int kAttempts = 100;

// --- The temporaries a signal handler removes ------------------------------
//
// Fixed slots, so that a handler reads them without taking a lock or
// touching the heap: a slot is claimed (kClaimed), its path written, then
// published (kLive); a handler unlinks only live ones. A temporary beyond
// the slots is still removed on every way out but a signal's.

constexpr int kSlots = 64;
enum SlotState : int { kFree = 0, kClaimed = 1, kLive = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots");
Slot g_slots[kSlots];

int Register(const std::string& temporary) {
  if (temporary.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!g_slots[i].state.compare_exchange_strong(expected, kClaimed)) continue;
    std::memcpy(g_slots[i].path, temporary.c_str(), temporary.size() + 1);
    g_slots[i].state.store(kLive, std::memory_order_release);
    return i;
  }
  return -1;
}

// After the temporary is gone (renamed or unlinked): a signal in between
// unlinks a name that no longer exists, which does no harm.
void Unregister(int slot) {
  if (slot >= 0) g_slots[slot].state.store(kFree, std::memory_order_release);
}

// The signals whose default action ends the process and leaves no core:
// the ones a user or the system sends to stop a run.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,
                                  SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

// Installed (reset on delivery) over a default action only: the
// temporaries go, then the signal ends the process as it would have.
void OnEndingSignal(int sig) {
  int saved_errno = errno;
  AbandonSafeFilesFromSignal();
  raise(sig);  // delivered with the default action once this returns
  errno = saved_errno;
}

// At every Open: a handler the program installs later replaces this one,
// and one it removes again (back to the default) is replaced by it.
void HandleEndingSignals() {
  for (int sig : kEndingSignals) {
    struct sigaction now = {};
    if (sigaction(sig, nullptr, &now) != 0) continue;
    if ((now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL) continue;
    struct sigaction action = {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(sig, &action, nullptr);
  }
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the kernel would follow the link `path` (`link` its lstat): in a
// sticky, world-writable directory (/tmp) only when the link's owner is the
// one who follows it or the directory's owner (fs.protected_symlinks), so
// that another user's link there cannot aim a write at our files. The
// links are followed by hand here, so the same rule is applied by hand,
// whatever the system's setting.
bool KernelWouldFollow(const std::string& path, const struct stat& link) {
  struct stat directory;
  if (stat(DirectoryOf(path).c_str(), &directory) != 0) return false;
  if (!(directory.st_mode & S_ISVTX) || !(directory.st_mode & S_IWOTH)) return true;
  return link.st_uid == geteuid() || link.st_uid == directory.st_uid;
}

constexpr char kProtectedLink[] =
    "it is a link of another user in a sticky, world-writable directory, which is not followed";

// The file `path` writes: links followed to the last one's target, which
// need not exist yet. False with errno set; `protected_link` true when a
// link was not followed for KernelWouldFollow.
bool FinalTarget(const std::string& path, std::string& target, bool& protected_link) {
  target = path;
  protected_link = false;
  for (int links = 0;; ++links) {
    struct stat status;
    if (lstat(target.c_str(), &status) != 0) return errno == ENOENT;
    if (!S_ISLNK(status.st_mode)) return true;
    if (links == kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    if (!KernelWouldFollow(target, status)) {
      protected_link = true;
      errno = EACCES;
      return false;
    }
    std::string link(PATH_MAX, '\0');
    ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) == link.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    link.resize(static_cast<size_t>(n));
    target = link.front() == '/' ? link : DirectoryOf(target) + "/" + link;
  }
}

// Six letters or digits. The clock and the process stand in when the
// kernel has no randomness to give yet; O_EXCL settles any clash.
std::string RandomSuffix() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kRandomChars];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static uint64_t counter = 0;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t mix = (static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(now.tv_sec) << 30 ^
                    static_cast<uint64_t>(getpid()) << 40) +
                   ++counter * 0x9E3779B97F4A7C15u;
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(mix);
      mix = mix >> 8 | mix << 56;
    }
  }
  std::string suffix;
  for (unsigned char byte : bytes) suffix += kChars[byte % (sizeof kChars - 1)];
  return suffix;
}

// ".NAME.XXXXXX.tmp", NAME shortened when the whole would be longer than a
// file name may be.
std::string TemporaryName(const std::string& name) {
  size_t room = NAME_MAX - 2 - kRandomChars - (sizeof kSuffix - 1);
  return "." + name.substr(0, room) + "." + RandomSuffix() + kSuffix;
}

// Replacing a file in a sticky directory (/tmp) is for the file's or the
// directory's owner only; the rename at the end would fail, so say so now.
bool MayReplace(const std::string& directory, const struct stat& file) {
  struct stat dir;
  if (stat(directory.c_str(), &dir) != 0 || !(dir.st_mode & S_ISVTX)) return true;
  uid_t me = geteuid();
  return me == 0 || file.st_uid == me || dir.st_uid == me;
}

void SyncDirectory(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The stream's writes: the whole buffer or an error kept, retried when a
// signal comes in between (the console's handlers do not restart calls).
ssize_t WriteCookie(void* cookie, const char* data, size_t size) {
  auto* file = static_cast<SafeFile::Impl*>(cookie);
  if (file->discarding) return static_cast<ssize_t>(size);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(file->fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : EIO;
      if (file->write_error == 0) file->write_error = error;
      errno = error;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int CloseCookie(void* cookie) {
  auto* file = static_cast<SafeFile::Impl*>(cookie);
  int fd = file->fd;
  file->fd = -1;
  if (fd >= 0 && close(fd) != 0 && errno != EINTR) {
    if (file->write_error == 0) file->write_error = errno;
    return -1;
  }
  return 0;
}

bool Fail(std::string* why, int error) {
  if (why) *why = std::strerror(error);
  return false;
}

}  // namespace

SafeFile::SafeFile() = default;
SafeFile::~SafeFile() { Abandon(); }
SafeFile::SafeFile(SafeFile&&) noexcept = default;

SafeFile& SafeFile::operator=(SafeFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

bool SafeFile::Open(const std::string& path, std::string* why) {
  Abandon();
  auto file = std::make_unique<Impl>();
  bool protected_link = false;
  if (!FinalTarget(path, file->destination, protected_link)) {
    if (protected_link && why) *why = kProtectedLink;
    return protected_link ? false : Fail(why, errno);
  }
  const std::string& destination = file->destination;
  const std::string name = NameOf(destination);
  struct stat existing;
  bool exists = stat(destination.c_str(), &existing) == 0;
  if ((exists && !S_ISREG(existing.st_mode)) || name.empty() || name == "." || name == "..") {
    // A device, a FIFO, a directory: opened as it is, and the system says
    // what it thinks of that.
    file->fd = open(destination.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (file->fd < 0) return Fail(why, errno);
  } else {
    const std::string directory = DirectoryOf(destination);
    if (exists && faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0)
      return Fail(why, errno);
    if (exists && !MayReplace(directory, existing)) return Fail(why, EPERM);
    HandleEndingSignals();
    // Signals are held while the temporary is made and registered, so that
    // none can come in between and leave it behind.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    int error = 0;
    for (int attempt = 0; file->fd < 0 && error == 0; ++attempt) {
      file->temporary = directory + "/" + TemporaryName(name);
      // 0666: the umask (or the directory's default ACL) decides, as for any new file.
      file->fd = open(file->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                      0666);
      if (file->fd < 0 && (errno != EEXIST || attempt + 1 == kAttempts)) error = errno;
    }
    if (error == 0) file->slot = Register(file->temporary);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (error != 0) return Fail(why, error);
    if (exists) {
      // Courtesies that some file systems refuse: the owner first, since a
      // change of owner clears the set-id bits.
      int ignored = fchown(file->fd, existing.st_uid, existing.st_gid);
      (void)ignored;
      fchmod(file->fd, existing.st_mode & 0777);
    }
  }
  cookie_io_functions_t io = {nullptr, WriteCookie, nullptr, CloseCookie};
  file->stream = fopencookie(file.get(), "wb", io);
  if (file->stream == nullptr) {
    int error = errno;
    close(file->fd);
    if (!file->temporary.empty()) unlink(file->temporary.c_str());
    Unregister(file->slot);
    return Fail(why, error);
  }
  impl_ = std::move(file);
  return true;
}

bool SafeFile::IsOpen() const { return impl_ != nullptr; }

std::FILE* SafeFile::Stream() const { return impl_ ? impl_->stream : nullptr; }

bool SafeFile::Direct() const { return impl_ && impl_->temporary.empty(); }

int SafeFile::Error() const { return impl_ ? impl_->write_error : 0; }

bool SafeFile::Commit(std::string* why) {
  if (!impl_) return Fail(why, EBADF);
  std::unique_ptr<Impl> file = std::move(impl_);
  bool replacing = !file->temporary.empty();
  errno = 0;
  bool flushed = std::fflush(file->stream) == 0;
  int error = file->write_error != 0 ? file->write_error : flushed ? 0 : errno != 0 ? errno : EIO;
  if (error == 0 && replacing && fsync(file->fd) != 0) error = errno;
  if (error != 0) file->discarding = true;
  std::fclose(file->stream);  // closes the descriptor through CloseCookie
  if (error == 0) error = file->write_error;
  if (error == 0 && replacing && rename(file->temporary.c_str(), file->destination.c_str()) != 0)
    error = errno;
  if (error != 0 && replacing) unlink(file->temporary.c_str());
  Unregister(file->slot);
  if (error != 0) return Fail(why, error);
  if (replacing) SyncDirectory(DirectoryOf(file->destination));
  return true;
}

void SafeFile::Abandon() {
  if (!impl_) return;
  std::unique_ptr<Impl> file = std::move(impl_);
  // A destination written directly has nothing to keep: its reader gets
  // what was written, as from any program that stops.
  file->discarding = !file->temporary.empty();
  std::fclose(file->stream);
  if (!file->temporary.empty()) unlink(file->temporary.c_str());
  Unregister(file->slot);
}

void AbandonSafeFilesFromSignal() {
  for (Slot& slot : g_slots)
    if (slot.state.load(std::memory_order_acquire) == kLive) unlink(slot.path);
}
