#include "platform/display.h"
// (stub)
std::unique_ptr<Display> OpenWindowDisplay(std::string* why) {
  if (why) *why = "not built";
  return nullptr;
}
bool WindowDisplayBuilt() { return false; }
