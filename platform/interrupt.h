// Ctrl-C as a request to finish early, for a command that keeps what it
// has done (the sampler): the first SIGINT only sets a flag; a second one
// ends the program as SIGINT does, removing the temporaries of open
// SafeFiles first.
#pragma once

// Installs the handler (once; later calls do nothing).
void CatchInterrupt();
// True once SIGINT has come after CatchInterrupt.
bool InterruptRequested();
