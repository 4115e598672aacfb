// Temporary until the epochs module writes dates.
#include <string>
#include "base/real.h"
std::string IsoDateText(Real) { return "iso"; }
