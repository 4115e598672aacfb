/*
 * Clears and reads the calling thread's floating-point flags, which stay raised until cleared, so
 * one query covers a whole computation.
 */
#include "base/faults.h"

#include <cfenv>

void ClearArithmeticFaults() { std::feclearexcept(FE_ALL_EXCEPT); }

int ArithmeticFaultCode() {
  if (std::fetestexcept(FE_DIVBYZERO)) return kErrorDivisionByZero;
  if (std::fetestexcept(FE_OVERFLOW)) return kErrorFloatOverflow;
  if (std::fetestexcept(FE_INVALID)) return kErrorInvalidFloatOp;
  return 0;
}
