// The program's own modules (the displays, the figure's drawing): shared
// objects loaded only when what they do is wanted, so that a run that needs
// none of them never maps their libraries.
#pragma once

#include <string>

// The address of `symbol` in module `file`, loaded on first use from the
// program's own directory or <that directory>/../lib/orbitplot (the
// installed layout), never from the current directory or a search path;
// nullptr with *why when the module is not there, does not load (a symbol
// it needs is missing) or lacks `symbol`. Modules stay loaded until the end.
void* ProgramModuleSymbol(const std::string& file, const char* symbol, std::string* why);
