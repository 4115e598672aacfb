/*
 * Reports an arithmetic fault as one line on standard error, then passes the code and place to
 * RunError, which ends the program.
 */
#include "app/output/run_errors.h"

#include <unistd.h>

#include <cstdio>

#include "platform/runerror.h"

const char* FaultName(int code) {
  switch (code) {
    case kErrorDivisionByZero: return "division by zero";
    case kErrorFloatOverflow: return "floating-point overflow";
    default: return "invalid floating-point operation";
  }
}

void CommandRunError(const std::string& title, int code, uint32_t place, const std::string& reason) {
  // Output still buffered goes out ahead of the message.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: run-time error %d (%s)%s\n", title.c_str(), code, FaultName(code),
               reason.c_str());
  RunError(code, place, STDERR_FILENO);
}
