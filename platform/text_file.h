// The whole text of a file, or of standard input when the name is "-".
#pragma once

#include <string>

// Reads all of the file at `path_or_dash` into `text`; "-" reads standard
// input to its end (a pipe, a terminal or a redirected file alike) and
// leaves it open. At most 256 MiB: a device or a runaway file must not take
// all the memory. Lists a user gives, of any length, are read line by line
// with platform/line_reader.h instead. False with
// `problem` ("cannot read NAME: reason", NAME as TextFileName gives it).
bool ReadTextFile(const std::string& path_or_dash, std::string& text, std::string& problem);

// The name of `path_or_dash` in messages: "standard input" for "-", else the
// path as given.
std::string TextFileName(const std::string& path_or_dash);
