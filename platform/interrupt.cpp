/*
 * A SIGINT handler and its pollers share one atomic flag, whose exchange tells a first signal from
 * a repeat.
 */
#include "platform/interrupt.h"

#include <signal.h>

#include <atomic>

#include "platform/safe_file.h"

namespace {

std::atomic<bool> requested{false};
bool installed = false;

void OnInterrupt(int sig) {
  if (requested.exchange(true)) {
    AbandonSafeFilesFromSignal();
    signal(sig, SIG_DFL);
    // Blocked until the handler returns; the restored default action then ends the process.
    raise(sig);
  }
}

}  // namespace

void CatchInterrupt() {
  if (installed) return;
  installed = true;
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

bool InterruptRequested() { return requested.load(); }
