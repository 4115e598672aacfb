// Texts of the draw log (--draw-log FILE): one line per graphics call.
#pragma once

#include <string>
#include <string_view>

// `bytes` as a JSON string, quotes included. '"' and '\' get a backslash;
// every byte outside 0x20..0x7e becomes \u00XX (lower-case hex), so the line
// stays plain ASCII and each byte reads back as the code point of the same
// value (the bytes taken as Latin-1).
std::string JsonString(std::string_view bytes);
