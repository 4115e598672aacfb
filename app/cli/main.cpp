#include <signal.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "app/output/exit_codes.h"
#include "platform/standard_descriptors.h"

int main(int argc, char** argv) {
  // Without /dev/null a message could only land in what the run opens next.
  if (!OpenClosedStandardDescriptors()) return kExitInternal;
  std::vector<std::string> args(argv + 1, argv + argc);
  int code;
  int end_signal = 0;
  try {
    code = OrbitplotMain(args);
  } catch (const ProgramExit& exit) {
    code = exit.code;
    end_signal = exit.signal;
  } catch (const std::bad_alloc&) {
    RunCleanups();
    std::fputs("orbitplot: out of memory\n", stderr);
    return kExitInternal;
  } catch (const std::exception& e) {
    RunCleanups();
    std::fprintf(stderr, "orbitplot: internal error: %s\n", e.what());
    return kExitInternal;
  }
  if (end_signal != 0) {
    // Standard output may be a pipe with no reader: the cleanups' last
    // writes fail instead of ending the program half way.
    signal(SIGPIPE, SIG_IGN);
    RunCleanups();
    signal(end_signal, SIG_DFL);
    raise(end_signal);
    return code;
  }
  return RunCleanupsFor(code);
}
