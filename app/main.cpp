/*
 * Runs the program on the arguments after its name and turns a normal return, a ProgramExit or a
 * standard exception into the exit code, calling RunCleanups in each case.
 */
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/cli.h"
#include "platform/runerror.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int code;
  try {
    code = OrbitplotMain(args);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  } catch (const std::bad_alloc&) {
    RunCleanups();
    std::fputs("orbitplot: out of memory\n", stderr);
    return kExitInternal;
  } catch (const std::exception& e) {
    RunCleanups();
    std::fprintf(stderr, "orbitplot: internal error: %s\n", e.what());
    return kExitInternal;
  }
  RunCleanups();
  return code;
}
