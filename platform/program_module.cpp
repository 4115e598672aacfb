#include "platform/program_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include "platform/program_files.h"

void* ProgramModuleSymbol(const std::string& file, const char* symbol, std::string* why) {
  std::string dir = ProgramDirectory();
  if (dir.empty()) {
    *why = "cannot find " + file + ": the program's directory is unknown";
    return nullptr;
  }
  // The first module that is there is the one: a broken module is reported,
  // not passed over for another.
  for (const std::string& path : {dir + "/" + file, dir + "/../lib/orbitplot/" + file}) {
    if (access(path.c_str(), F_OK) != 0) continue;
    // RTLD_NOW: a symbol missing from the program is reported here, not
    // met in the middle of a run. Never closed: cleanups point into it.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      *why = dlerror();
      return nullptr;
    }
    void* address = dlsym(module, symbol);
    if (address == nullptr) *why = dlerror();
    return address;
  }
  *why = file + " is neither in " + dir + " nor in " + dir + "/../lib/orbitplot";
  return nullptr;
}
