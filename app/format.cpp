#include "app/format.h"
// (stub)
std::string FormatFixed(Real, int, int) { return ""; }
