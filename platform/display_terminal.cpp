#include "platform/display.h"
// (stub)
std::unique_ptr<Display> OpenTerminalDisplay(std::string* why) {
  if (why) *why = "not built";
  return nullptr;
}
bool TerminalDisplayBuilt() { return false; }
