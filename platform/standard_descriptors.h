// The three standard descriptors, made safe to rely on before the program
// opens anything.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file, pipe or log the program opens later takes its place (a closed
// standard output would otherwise send the prompts into the draw log, and a
// closed standard input would make the console read its own wake-up pipe).
// Call first thing in main. False when /dev/null cannot be opened.
bool OpenClosedStandardDescriptors();
