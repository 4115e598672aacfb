/*
 * Reads velocity rows into one flat list with an entry per star, and turns instrument names into
 * indices. `list` and `lines` grow together, so an index into one fits the other. Bad rows are
 * skipped and counted, while a file problem ends the reading.
 */
#include "app/sources/velocities_file.h"

#include <algorithm>
#include <cstdio>

#include "app/sources/file_rows.h"
#include "app/sources/now.h"

bool ReadVelocitiesFile(const std::string& path, const std::string& title, VelocitiesRead& read,
                        std::string& problem) {
  read = VelocitiesRead();
  FileRows rows(title);
  if (!rows.Open(path, problem)) return false;
  read.file = rows.file();
  VelocityReader reader(VelocityFormatOf(path));
  reader.SetNow(NowBesselianYear());
  TextLine next;
  while (rows.Next(next)) {
    Velocity v;
    const VelocityLine line = reader.Read(next.text, static_cast<int>(next.number), v);
    if (line.kind == VelocityLineKind::kFileProblem) {
      problem = rows.InFile(line.problem);
      return false;
    }
    if (line.kind == VelocityLineKind::kProblem) {
      rows.Skip(next.number, line.problem);
      continue;
    }
    if (line.kind != VelocityLineKind::kVelocity) continue;
    if (!line.warning.empty()) rows.Note(next.number, line.warning);
    // Stands before the instrument lookup, so a row that is not kept adds no instrument. Reading
    // goes on, and later bad rows are still reported.
    if (read.list.size() >= kMaxVelocities) {
      ++read.not_kept;
      continue;
    }
    auto known = std::find(read.instruments.begin(), read.instruments.end(), v.instrument);
    // Taken before push_back, which may invalidate `known`. A new name gets the old size as its
    // index: names A, B, A give 0, 1, 0.
    const int instrument = static_cast<int>(known - read.instruments.begin());
    if (known == read.instruments.end()) read.instruments.push_back(v.instrument);
    if (v.rv1) {
      read.list.push_back({v.epoch, *v.rv1, *v.rv1_err, false, instrument});
      read.lines.push_back(v.line);
    }
    if (v.rv2) {
      read.list.push_back({v.epoch, *v.rv2, *v.rv2_err, true, instrument});
      read.lines.push_back(v.line);
    }
  }
  if (!rows.Finish(problem, read.failed)) return false;
  // Keeps index 0 valid for callers when the file gave no velocity.
  if (read.instruments.empty()) read.instruments.push_back("");
  if (read.not_kept > 0)
    std::fprintf(stderr, "%s: %s: %lld velocities after the first %zu are not used\n", title.c_str(),
                 read.file.c_str(), read.not_kept, kMaxVelocities);
  return true;
}
