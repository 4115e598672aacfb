// SafeFile in-process: the destination changes only at Commit, and then
// whole; abandoning, failing or a signal leave it as it was and take the
// temporary away.
#include "platform/safe_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

// Exercises the ways a SafeFile can end and judges them by what is left on disk. The fixture puts
// known contents at the destination; a test opens a SafeFile there, writes through Stream(), ends
// it, then reads the destination back and lists leftovers with TemporariesOf. Failures use paths
// of their own and compare the message. Signals are raised in a forked child, so that the parent
// survives to look.
const char kOlder[] = "older contents\n";

class SafeFileTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = TempPath("out.txt");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test opens it.
    std::ofstream(path_, std::ios::binary) << kOlder;
  }
  std::string path_;
};

TEST_F(SafeFileTest, TheDestinationChangesOnlyAtCommitAndThenWhole) {
  SafeFile file;
  std::string why;
  ASSERT_TRUE(file.Open(path_, &why)) << why;
  std::vector<std::string> temporaries = TemporariesOf(path_);
  ASSERT_EQ(temporaries.size(), 1u) << "one temporary, named .NAME.XXXXXX.tmp, next to the file";
  std::string big(100000, 'x');
  std::fputs(big.c_str(), file.Stream());
  // Without the flush, the tail of the 100000 bytes could still sit in the stdio buffer and the
  // size check on the temporary would fall short.
  std::fflush(file.Stream());
  EXPECT_EQ(ReadWholeFile(path_), kOlder) << "written before Commit";
  EXPECT_EQ(ReadWholeFile(temporaries[0]).size(), big.size());
  ASSERT_TRUE(file.Commit(&why)) << why;
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadWholeFile(path_), big);
  EXPECT_EQ(TemporariesOf(path_), std::vector<std::string>());
}

TEST_F(SafeFileTest, AbandoningLeavesTheDestinationAsItWas) {
  struct Case {
    const char* name;
    void (*end)(SafeFile&);
  };
  const Case cases[] = {
      {"abandon", [](SafeFile& f) { f.Abandon(); }},
      {"destructor", [](SafeFile& f) { SafeFile gone = std::move(f); }},
      {"reopened", [](SafeFile& f) { f.Open(TempPath("other.txt"), nullptr); }},
  };
  for (const Case& c : cases) {
    SafeFile file;
    ASSERT_TRUE(file.Open(path_, nullptr)) << c.name;
    std::fputs("new contents that must not show\n", file.Stream());
    c.end(file);
    EXPECT_EQ(ReadWholeFile(path_), kOlder) << c.name;
    EXPECT_EQ(TemporariesOf(path_), std::vector<std::string>()) << c.name;
    // After "reopened" the object still holds other.txt open; this drops that one too.
    file.Abandon();
  }
}

TEST_F(SafeFileTest, WhatCannotBeWrittenIsSaidAtOpenOrAtCommit) {
  std::string why;
  SafeFile missing;
  EXPECT_FALSE(missing.Open(TempPath("no-such-directory") + "/out.txt", &why));
  EXPECT_EQ(why, "No such file or directory");
  SafeFile directory;
  std::string dir = TempPath("dir");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  EXPECT_FALSE(directory.Open(dir, &why));
  EXPECT_EQ(why, "Is a directory");

  // Skipping returns from the test, so this comes after the checks that need no device.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  SafeFile full;
  ASSERT_TRUE(full.Open("/dev/full", &why)) << why;
  EXPECT_TRUE(full.Direct()) << "a device is written as it is, never replaced";
  std::fputs("x", full.Stream());
  // The result of fputs is ignored; a single buffered byte normally reaches the device only when
  // flushed, so Commit has to report the failure.
  EXPECT_FALSE(full.Commit(&why));
  EXPECT_EQ(why, "No space left on device");
}

// In a process that has no handler of its own (the commands without the
// console), a signal that ends it takes the temporaries with it.
TEST_F(SafeFileTest, ASignalThatEndsTheProcessRemovesTheTemporary) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    pid_t pid = fork();
    if (pid == 0) {
      // Set before Open, so that Open meets the default action.
      signal(sig, SIG_DFL);  // whatever an earlier test left
      SafeFile file;
      if (!file.Open(path_, nullptr)) _exit(1);
      std::fputs("half of it", file.Stream());
      std::fflush(file.Stream());
      if (TemporariesOf(path_).size() != 1) _exit(2);
      raise(sig);
      // Reached only if the signal did not end the child; _exit keeps the child from running the
      // rest of the test program, and codes 1 to 3 tell which step failed.
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << sig << ": exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig) << "the signal still ends the process";
    EXPECT_EQ(ReadWholeFile(path_), kOlder) << "signal " << sig;
    EXPECT_EQ(TemporariesOf(path_), std::vector<std::string>()) << "signal " << sig;
  }
}

}  // namespace
