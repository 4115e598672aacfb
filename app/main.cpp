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
  }
  RunCleanups();
  return code;
}
