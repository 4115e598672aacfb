// Every way out of the program, and the run-time error report.
//
// The program never calls exit() below main: ExitProgram throws ProgramExit,
// main catches it, runs the cleanups (terminal modes, alternate screen,
// window, files) and returns the code. That keeps one path out, and lets the
// tests and fuzzers run the whole program in-process.
#pragma once

#include <cstdint>
#include <string>

#include "base/faults.h"

struct ProgramExit {
  int code;
  int signal = 0;  // when not 0, main ends the program by this signal after the cleanups
};

// The ways out the platform takes itself, besides the run-time error codes
// (106, 200, 205, 207); the commands' own codes are app/output/exit_codes.h.
enum ExitCode : int {
  kExitOk = 0,
  kExitGraphicsNotInitialized = 1,
  kExitEndOfInput = 3,    // input ended during the dialogue
  kExitCannotWrite = 4,   // a file named on the command line cannot be written
  kExitCtrlBreak = 255,
};

// Ends the program with `code` (after the cleanups run in main).
[[noreturn]] void ExitProgram(int code);
// Ends the program by signal `sig` (SIGTERM and the like), after the
// cleanups have run in main: its files finished, its terminal given back.
[[noreturn]] void ExitBySignal(int sig);

// Restores the screen first (so the report is not lost on an alternate
// screen or in a window), then writes "Runtime error NNN at SSSS:OOOO." and a
// line end directly on standard output, then ExitProgram(code).
// `place` identifies the site: high 16 bits the segment, low 16 the offset.
[[noreturn]] void RunError(int code, uint32_t place);
// The same report on file descriptor `fd`: commands whose standard output
// carries data (a table, CSV) report on standard error (2).
[[noreturn]] void RunError(int code, uint32_t place, int fd);
// The report with a line of explanation on standard error (`note`, without
// its line end). The note comes first, so that a script reading both
// streams sees why before it sees the report; on a terminal it follows the
// report instead, which keeps the report on the line below the reply.
[[noreturn]] void RunErrorWithNote(int code, uint32_t place, const std::string& note);

// Registers a cleanup that RunCleanups calls (last registered first). Each
// must be safe to call more than once.
void RegisterCleanup(void (*cleanup)());
// Runs every registered cleanup once; later calls do nothing until a new
// cleanup is registered. This is the way out of a failure (a run-time
// error, Ctrl-Break, a signal, graphics that cannot start): the cleanups
// give back the terminal and the screen, and abandon the files not yet
// complete, which leaves their destinations as they were.
void RunCleanups();
// The same for a way out with exit code `code` (main's, once the code is
// known); with 0 the cleanups finish the files of a run that ended early
// but normally (its window closed). Returns the code to leave with: `code`,
// or kExitCannotWrite when a cleanup could not finish a file.
int RunCleanupsFor(int code);
// For a cleanup: the code the program is leaving with while RunCleanupsFor
// runs the cleanups, -1 during a plain RunCleanups (a failure).
int LeavingCode();
// For a cleanup that could not finish its work on a normal way out (say,
// after its message): the program leaves with `code` instead of 0.
void LeaveWith(int code);

// RunError(ArithmeticFaultCode(), place) when a fault is raised.
void CheckArithmetic(uint32_t place);
