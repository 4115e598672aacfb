// Text as the chart draws it: valid UTF-8 of printable characters, which
// cairo takes and an SVG holds as well-formed XML.
#pragma once

#include <string>
#include <string_view>

// `text` with each byte that does not begin or continue a well-formed UTF-8
// sequence (overlong forms, surrogates and code points past U+10FFFF
// included), each control character (U+0000-U+001F, U+007F-U+009F) and the
// non-characters U+FFFE and U+FFFF replaced by U+FFFD; the rest kept.
std::string ChartSafeText(std::string_view text);

// Whether ChartSafeText would leave `text` as it is.
bool IsChartSafeText(std::string_view text);
