// A command's whole text on standard output.
#pragma once

#include <string>

// Writes `text` to standard output in large blocks. False when it cannot
// be written, reported on standard error after `title` ("orbitplot fit:
// cannot write the output: ...") unless the reader has gone (a closed pipe
// needs no report).
bool WriteStandardOutput(const char* title, const std::string& text);
