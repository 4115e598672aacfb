#include "platform/display.h"
// (stub)
std::unique_ptr<Display> OpenNoneDisplay() { return nullptr; }
std::string BuiltDisplays() { return "none"; }
