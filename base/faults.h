// Floating-point fault flags of our own arithmetic (C++ does not trap):
// clear the flags, compute, then ask which fault, if any, was raised. The
// codes are the program's run-time error codes for them.
#pragma once

// Run-time error codes.
enum RunErrorCode : int {
  kErrorInvalidNumber = 106,
  kErrorDivisionByZero = 200,
  kErrorFloatOverflow = 205,
  kErrorInvalidFloatOp = 207,
};

void ClearArithmeticFaults();
// 200 (division by zero), 205 (overflow), 207 (invalid operation) or 0, in
// that order of precedence; underflow and inexact results are not faults.
int ArithmeticFaultCode();
