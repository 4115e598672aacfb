// UTF-8 as RFC 3629 defines it, one sequence at a time.
#pragma once

#include <cstddef>
#include <string_view>

// The length (1 to 4) of the well-formed UTF-8 sequence that begins at
// text[at], with its code point in `code`; 0 when the byte there begins
// none (a stray continuation byte, an overlong form, a surrogate, a code
// point past U+10FFFF, a sequence cut short). `at` < text.size().
size_t Utf8SequenceAt(std::string_view text, size_t at, char32_t& code);
