/*
 * Runs the orbitplot program as a child process in three ways and gives the tests the helpers they
 * need around it. RunProgramBinary does a run from start to end, feeding the input and collecting
 * both outputs through pipes under a deadline. BackgroundRun sends the output to files, so that a
 * test can signal the child and collect the result later, while LiveRun keeps both pipes open for
 * an exchange line by line. Scratch files get their names from TempPath, inside one directory that
 * is made on first use and shared by the whole test program. The remaining functions take apart
 * logs, CSV lines and pictures for comparison.
 */
#include "support.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <png.h>

namespace {

// Called by nftw for each entry. A result other than 0 stops the walk, so the first entry that
// cannot be removed ends the clean-up.
int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

// The test program's temporary directory goes when it ends with every test
// passed (CTest starts one program per test, so these add up fast); after
// a failure it stays to be looked at.
// Its path is kept in plain storage too: the exit handler runs after the
// string of TestTempDir has been destroyed (it was registered before the
// string was made).
void RemoveTestTempDir();
// The finished path has the length of the template, 26 characters, and fits with its terminator.
char made_dir[32];

// The directory is made once, on the first call. If mkdtemp fails, the tests share /tmp itself; no
// exit handler is registered then, so /tmp is not walked and emptied.
std::string TestTempDir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/orbitplot-test-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (made != nullptr) {
      std::snprintf(made_dir, sizeof made_dir, "%s", made);
      std::atexit(RemoveTestTempDir);
    }
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

void RemoveTestTempDir() {
  const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
  if (unit == nullptr || !unit->Passed()) return;
  // FTW_DEPTH hands over a directory after its contents, as remove() refuses one that is not
  // empty. FTW_PHYS keeps the walk from following symbolic links out of the tree.
  nftw(made_dir, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// In the child, between fork and exec.
void ApplyChildSetup(const ChildSetup& setup) {
  // This comes after the caller's dup2 calls, so a descriptor marked closed ends up closed and not
  // redirected. A negative umask or size limit below means that the inherited one stays.
  for (int fd = 0; fd < 3; ++fd)
    if (setup.closed[fd]) close(fd);
  if (setup.umask >= 0) umask(static_cast<mode_t>(setup.umask));
  if (setup.file_size_limit >= 0) {
    rlimit limit = {static_cast<rlim_t>(setup.file_size_limit),
                    static_cast<rlim_t>(setup.file_size_limit)};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Past the limit the kernel sends SIGXFSZ, which by default kills the process. With the signal
    // blocked, the write fails with EFBIG instead, and the program under test has to deal with the
    // error. The signal mask survives exec.
    sigset_t xfsz;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    sigprocmask(SIG_BLOCK, &xfsz, nullptr);
  }
}

}  // namespace

QuietStdout::QuietStdout() {
  // Text already buffered belongs to the real stdout, so it must leave before descriptor 1 is
  // switched.
  std::fflush(stdout);
  saved_ = dup(1);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  close(null);
}

QuietStdout::~QuietStdout() {
  // Flushed while descriptor 1 is still /dev/null; otherwise the buffered text would appear after
  // the real stdout is back.
  std::fflush(stdout);
  dup2(saved_, 1);
  close(saved_);
}

// Makes a name only, not a file. The counter keeps two calls with the same name apart, and the
// slashes of parameterised test names become underscores: the third call, for "out.txt" in test
// A/B.C/0, ends in "A_B.C_0-3-out.txt".
std::string TempPath(const std::string& name) {
  static int counter = 0;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  for (char& c : test)
    if (c == '/') c = '_';
  return TestTempDir() + "/" + test + "-" + std::to_string(++counter) + "-" + name;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Finds names made of a dot, the file's name, a dot, six characters and ".tmp": for "/x/plot.png"
// it lists the likes of "/x/.plot.png.Ab12Cd.tmp". The result is sorted because readdir promises
// no order.
std::vector<std::string> TemporariesOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // A slash at position 0 must leave "/" as the directory, not an empty string, hence at least one
  // character.
  std::string dir = slash == std::string::npos ? "." : path.substr(0, std::max<size_t>(slash, 1));
  std::string prefix = "." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
  const std::string suffix = ".tmp";
  std::vector<std::string> found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      if (name.size() == prefix.size() + 6 + suffix.size() && name.rfind(prefix, 0) == 0 &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        found.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The FIFO is drained on a thread of its own while the run goes on; without a reader at work the
// program would block as soon as the FIFO was full.
PipedLogRun RunWithPipedDrawLog(const std::vector<std::string>& args, const std::string& input) {
  PipedLogRun result;
  std::string fifo = TempPath("draw-log.fifo");
  if (mkfifo(fifo.c_str(), 0600) != 0) {
    ADD_FAILURE() << "cannot make the FIFO " << fifo;
    return result;
  }
  // Opened without waiting for a writer, so that a run that never opens it
  // does not hold the test up; read until the run has ended and the FIFO
  // is empty.
  int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  std::atomic<bool> ended{false};
  std::thread reader([&] {
    char buf[65536];
    for (;;) {
      // Taken before the read: only when the run had already ended is an empty read proof that
      // nothing more will come. Checked after it, the flag could hide bytes written between the
      // two.
      bool was_ended = ended.load();
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) {
        result.log.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (was_ended) return;
      // Reached both with no writer (read gives 0) and with a writer that has nothing to say yet
      // (EAGAIN), so neither can be taken for the end.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::vector<std::string> all = args;
  all.insert(all.end(), {"--draw-log", fifo});
  result.run = RunOrbitplotBinary(all, input);
  ended = true;
  // The join comes before the descriptor is closed and before the log is handed back, as the
  // reader uses both.
  reader.join();
  close(fd);
  unlink(fifo.c_str());
  return result;
}

// A newline at the end adds no empty last line, but empty lines in between are kept.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

int CountLinesStartingWith(const std::string& text, const std::string& prefix) {
  int n = 0;
  for (const auto& line : SplitLines(text))
    if (line.rfind(prefix, 0) == 0) ++n;
  return n;
}

std::string AnswerLines(const std::vector<std::string>& answers) {
  std::string s;
  for (const auto& a : answers) s += a + "\n";
  return s;
}

// The time limits on the program's runs guard against a hang; they bound no
// speed. The sanitizers' builds run several times slower, more so on a
// loaded machine, so they get longer limits.
#ifdef ORBITPLOT_SANITIZED
constexpr int kHangGuardFactor = 4;
#else
// Multiplies the limits of RunProgramBinary, BackgroundRun::Wait and Shell. WaitUntil takes its
// limit as given.
constexpr int kHangGuardFactor = 1;
#endif

RunResult RunOrbitplotBinary(const std::vector<std::string>& args, const std::string& input,
                             InputKind kind, double timeout_seconds,
                             const std::vector<std::string>& env) {
  return RunProgramBinary(ORBITPLOT_BIN, args, input, kind, timeout_seconds, env);
}

RunResult RunOrbitplotBinary(const ChildSetup& setup, const std::vector<std::string>& args,
                             const std::string& input) {
  return RunProgramBinary(ORBITPLOT_BIN, args, input, InputKind::kFile, 30, {}, setup);
}

// A failed pipe returns the result as it was constructed. The timeout covers the whole run, not
// each read.
RunResult RunProgramBinary(const std::string& program, const std::vector<std::string>& args,
                           const std::string& input, InputKind kind, double timeout_seconds,
                           const std::vector<std::string>& env, const ChildSetup& setup) {
  RunResult result;
  int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
  int in_fd = -1;
  if (kind == InputKind::kFile) {
    std::string path = TempPath("stdin.txt");
    // The unnamed stream is destroyed at the end of the statement, so the file is complete before
    // it is opened for reading.
    std::ofstream(path, std::ios::binary) << input;
    in_fd = open(path.c_str(), O_RDONLY);
  } else {
    if (pipe(in_pipe) != 0) return result;
    in_fd = in_pipe[0];
  }

  std::vector<std::string> env_strings = {"PATH=/usr/bin:/bin", "HOME=/tmp", "LANG=C.UTF-8"};
  for (const auto& e : env) env_strings.push_back(e);
  // The pointers are taken only once the list of strings is complete, since a growing vector may
  // move its strings. All of this is built before the fork, so the child has nothing to allocate.
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings = {program};
  for (const auto& a : args) argv_strings.push_back(a);
  std::vector<char*> argv;
  for (auto& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // Besides tidying up, this drops the child's copy of the write end of its own input pipe;
    // holding it, the child would never see the end of its input.
    for (int fd = 3; fd < 256; ++fd) close(fd);
    ApplyChildSetup(setup);
    execve(argv[0], argv.data(), envp.data());
    // Reached only if execve fails. _exit skips the exit handlers and the stdio buffers copied
    // from the test program, which a plain exit would run and flush a second time.
    _exit(127);
  }
  // The parent must give up its write ends, or its reads would never report the end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(in_fd);
  int in_write = -1;
  if (kind == InputKind::kPipe) {
    in_write = in_pipe[1];
    SetNonBlocking(in_write);
    // A child that ends without reading all its input would otherwise kill the test program with
    // SIGPIPE; now the write fails with EPIPE.
    signal(SIGPIPE, SIG_IGN);
  }
  SetNonBlocking(out_pipe[0]);
  SetNonBlocking(err_pipe[0]);

  size_t written = 0;
  // Nothing to send: closing at once is what tells the child that its input has ended.
  if (in_write >= 0 && input.empty()) {
    close(in_write);
    in_write = -1;
  }
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<int>(timeout_seconds * kHangGuardFactor * 1000));
  bool out_open = true, err_open = true;
  // Goes on until both outputs have ended, whether or not all the input was taken.
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
    if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
    if (in_write >= 0) fds[n++] = {in_write, POLLOUT, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    poll(fds, n, static_cast<int>(std::min<long long>(left, 100)));
    char buf[65536];
    for (int i = 0; i < n; ++i) {
      // POLLHUP may come without POLLIN when the writer is gone. It must still lead to a read,
      // whose 0 marks the output as ended.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLOUT))) continue;
      if (fds[i].fd == in_write) {
        ssize_t w = write(in_write, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // On an error such as EPIPE the rest of the input is given up by counting it as written,
        // which closes the pipe just below.
        if (w < 0 && errno != EAGAIN) written = input.size();
        if (written >= input.size()) {
          close(in_write);
          in_write = -1;
        }
        continue;
      }
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      if (r > 0) {
        (fds[i].fd == out_pipe[0] ? result.out : result.err).append(buf, static_cast<size_t>(r));
      } else if (r == 0 || (r < 0 && errno != EAGAIN)) {
        if (fds[i].fd == out_pipe[0]) out_open = false;
        else err_open = false;
      }
    }
  }
  if (in_write >= 0) close(in_write);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  rusage usage = {};
  wait4(pid, &status, 0, &usage);
  result.max_rss_kb = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  // The SIGKILL was sent from here, so it is not reported as the program's own end.
  if (result.timed_out) {
    result.exit_code = -1;
    result.signal = 0;
  }
  return result;
}

BackgroundRun::BackgroundRun(const std::vector<std::string>& args, const std::string& answers)
    : out_path_(TempPath("out.txt")), err_path_(TempPath("err.txt")) {
  int in[2];
  if (pipe(in) != 0) return;
  std::vector<std::string> argv_strings = {ORBITPLOT_BIN};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  char env_path[] = "PATH=/usr/bin:/bin", env_home[] = "HOME=/tmp";
  char* envp[] = {env_path, env_home, nullptr};
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    for (int fd = 3; fd < 256; ++fd) close(fd);
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  close(in[0]);
  // Stays open after the answers are sent, so the child sees no end of input until this object is
  // destroyed.
  input_ = in[1];
  // The answers are short: the pipe takes them all at once.
  ssize_t written = write(input_, answers.data(), answers.size());
  (void)written;
}

BackgroundRun::~BackgroundRun() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (input_ >= 0) close(input_);
}

void BackgroundRun::Signal(int sig) {
  // After Wait pid_ is -1, and kill with -1 would signal every process the user may reach.
  if (pid_ > 0) kill(pid_, sig);
}

RunResult BackgroundRun::Wait(double timeout_seconds) {
  RunResult result;
  if (pid_ <= 0) return result;
  int status = 0;
  // WNOHANG makes waitpid return 0 while the child runs, so WaitUntil can poll it.
  bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; },
                         timeout_seconds * kHangGuardFactor);
  if (!ended) {
    result.timed_out = true;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  // The child has been reaped and its number may be reused. This also makes a second Wait return
  // an empty result and the destructor leave the process alone.
  pid_ = -1;
  if (!result.timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (!result.timed_out && WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadWholeFile(out_path_);
  result.err = ReadWholeFile(err_path_);
  return result;
}

// The condition is tested before the clock, so it is tried at least once even with a timeout of 0.
bool WaitUntil(const std::function<bool()>& ready, double timeout_seconds) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<int>(timeout_seconds * 1000));
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<std::string> DrawingLines(const std::string& log) {
  std::vector<std::string> lines;
  for (const auto& line : SplitLines(log)) {
    // The space that ends each name keeps out longer operation names that begin the same way.
    for (const char* op : {"SetColor ", "Line ", "Circle ", "OutTextXY ", "Delay "}) {
      if (line.rfind(op, 0) == 0) {
        lines.push_back(line);
        break;
      }
    }
  }
  return lines;
}

std::vector<uint8_t> DecodePngRgb(const std::string& path, int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  // The size follows from the format set above, three bytes per pixel: 4 x 2 pixels need 24 bytes.
  // Width and height are written only on success.
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return pixels;
}

bool ProgramInstalled(const std::string& name) {
  std::string command = "command -v " + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The time limit and the redirection are put around the text as it stands, so they cover a single
// simple command as a whole. The status is -1 if the shell did not exit normally.
CommandResult Shell(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(("timeout " + std::to_string(20 * kHangGuardFactor) + " " + command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return result;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) result.out.append(buf, n);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool NearlySamePicture(const std::string& made, const std::string& shown, std::string& why) {
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  std::vector<uint8_t> a = DecodePngRgb(made, &w1, &h1), b = DecodePngRgb(shown, &w2, &h2);
  if (a.empty() || b.empty()) {
    why = "cannot read " + (a.empty() ? made : shown) + " as a PNG";
    return false;
  }
  if (w1 != w2 || h1 != h2) {
    why = "the size is " + std::to_string(w1) + " x " + std::to_string(h1) + ", not " +
          std::to_string(w2) + " x " + std::to_string(h2);
    return false;
  }
  // A pixel differs when its three channel differences add up to more than 30, so 10 + 10 + 10
  // still passes. Fewer than one pixel in 200 may differ: for 640 x 480, 307200 pixels, 1535 pass
  // and 1536 do not.
  size_t differ = 0;
  for (size_t k = 0; k < a.size(); k += 3)
    if (std::abs(a[k] - b[k]) + std::abs(a[k + 1] - b[k + 1]) + std::abs(a[k + 2] - b[k + 2]) > 30)
      ++differ;
  if (differ < a.size() / 3 / 200) return true;
  why = std::to_string(differ) + " of " + std::to_string(a.size() / 3) + " pixels differ";
  return false;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string WriteTempFile(const std::string& name, const std::string& text) {
  std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Quotes are dropped and only switch the meaning of commas: a,"b,c", gives the three fields a,
// then b,c and an empty one. An empty line gives one empty field.
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

LiveRun::LiveRun(const std::vector<std::string>& args) {
  int in[2], out[2];
  // Close-on-exec removes the original pipe ends from the child, while the copies made by dup2
  // below stay open. The child thus does not hold its own input open, and CloseInput can end it.
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> all = {ORBITPLOT_BIN};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  char path[] = "PATH=/usr/bin:/bin";
  char* env[] = {path, nullptr};
  EXPECT_EQ(posix_spawn(&pid_, ORBITPLOT_BIN, &actions, nullptr, argv.data(), env), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  in_ = in[1];
  out_ = out[0];
}

LiveRun::~LiveRun() {
  CloseInput();
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    // Reaps the killed child.
    Wait();
  }
  ::close(out_);
}

void LiveRun::Send(const std::string& text) {
  EXPECT_EQ(::write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

void LiveRun::CloseInput() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

// Waits until the output holds `lines` lines counted from the start of the run, not from the last
// call: after ReadLines(3), ReadLines(5) waits for two more. On the time limit or the end of the
// output it returns what has come so far, so the caller must check the text.
const std::string& LiveRun::ReadLines(size_t lines) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (static_cast<size_t>(std::count(seen_.begin(), seen_.end(), '\n')) < lines) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) break;
    seen_.append(buf, static_cast<size_t>(n));
  }
  return seen_;
}

// Blocks until the child ends, so a program that reads to the end of its input needs CloseInput
// first. Call it once: with pid_ at -1 waitpid would take any child. A child ended by a signal
// gives -1.
int LiveRun::Wait() {
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
