// The formats of the figure, named by the extension of the file it goes to.
#pragma once

#include <string>

enum class ChartFormat { kSvg, kPdf, kPng };

// The format named by the extension of `path`: .svg, .pdf or .png in any
// case; false for any other name.
bool ChartFormatOfPath(const std::string& path, ChartFormat& format);
