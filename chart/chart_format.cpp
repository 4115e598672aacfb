/*
 * Picks the chart's format from a path's extension, compared in lower case.
 */
#include "chart/chart_format.h"

#include <cctype>

bool ChartFormatOfPath(const std::string& path, ChartFormat& format) {
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a directory: "out.d/plot" has no extension and gives
  // false.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "svg") format = ChartFormat::kSvg;
  else if (ext == "pdf") format = ChartFormat::kPdf;
  else if (ext == "png") format = ChartFormat::kPng;
  else return false;
  return true;
}
