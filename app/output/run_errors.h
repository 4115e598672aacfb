// How the commands without a dialogue report a run-time error: their
// standard output carries data (a table, CSV), so the reason and the report
// go to standard error.
#pragma once

#include <cstdint>
#include <string>

// "division by zero", "floating-point overflow", "invalid floating-point
// operation" for 200, 205 and 207.
const char* FaultName(int code);

// "TITLE: run-time error 200 (division by zero)REASON", then the report
// "Runtime error 200 at SSSS:OOOO.", both on standard error; the program
// ends with `code`. `reason` begins with its own separator (": the period
// is 0", " at epoch 2001").
[[noreturn]] void CommandRunError(const std::string& title, int code, uint32_t place,
                                  const std::string& reason);
