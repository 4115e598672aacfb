/*
 * Sends the text through a BlockWriter on the descriptor itself; the result of Flush decides
 * success, and EPIPE returns false without a message.
 */
#include "app/output/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/output/ephemeris_format.h"

bool WriteStandardOutput(const char* title, const std::string& text) {
  BlockWriter out(STDOUT_FILENO);
  out.Write(text);
  if (out.Flush()) return true;
  if (out.error() != EPIPE) std::fprintf(stderr, "%s: cannot write the output: %s\n", title, std::strerror(out.error()));
  return false;
}
