/*
 * Loads the names tables once and uses them to widen a --star text into HIP and HD numbers, to
 * explain a failed match and to pick the name shown. A table that cannot be loaded does not stop
 * the program: it is listed in `missing` and lookups go on with what was read.
 */
#include "app/sources/star_names_source.h"

#include "platform/line_reader.h"
#include "platform/program_files.h"

std::vector<std::string> StarNameFiles() { return {"names/names.csv", "names/bayer_flamsteed_hip.csv"}; }

namespace {

void ReadTable(const std::string& name, StarNameTables& tables) {
  std::string path = FindSharedFile(name), problem;
  LineReader reader;
  if (path.empty() || !reader.Open(path, problem)) {
    tables.missing.push_back(name);
    return;
  }
  TextLine line;
  bool header = true;
  while (reader.Next(line)) {
    // The first line must be a header that BeginTable accepts; otherwise the table counts as
    // missing and none of its rows are added.
    if (header) {
      header = false;
      if (!tables.names.BeginTable(line.text)) {
        tables.missing.push_back(name);
        return;
      }
      continue;
    }
    if (line.too_long || !tables.names.AddRow(line.text)) ++tables.bad_rows;
  }
  // After a read error the table is listed as missing, yet the rows added before it stay in use.
  if (!reader.problem().empty()) tables.missing.push_back(name);
}

std::string Numbers(const NamedStar& star) {
  if (!star.hip.empty()) return "HIP " + star.hip + (star.hd.empty() ? "" : " (HD " + star.hd + ")");
  if (!star.hd.empty()) return "HD " + star.hd;
  return "in no catalogue of numbers";
}

}  // namespace

const StarNameTables& InstalledStarNames() {
  // A function-local static is filled on the first call only, so later calls share the same tables
  // and the reference stays valid.
  static const StarNameTables tables = [] {
    StarNameTables t;
    for (const std::string& name : StarNameFiles()) ReadTable(name, t);
    return t;
  }();
  return tables;
}

bool ReadStarQuery(const std::string& star, Orb6Query& query, std::string& problem) {
  if (!ReadOrb6Query(star, query, problem)) return false;
  // Looks up `query.text`, so ReadOrb6Query has to fill it first. A text the tables do not know is
  // no failure; the query just gains no numbers.
  for (const NamedStar& named : InstalledStarNames().names.Find(query.text)) {
    if (!named.hip.empty()) query.hip_numbers.push_back(named.hip);
    if (!named.hd.empty()) query.hd_numbers.push_back(named.hd);
  }
  return true;
}

std::string StarNameNoMatchText(const Orb6Query& query, const std::string& file_name) {
  const StarNames& names = InstalledStarNames().names;
  std::vector<NamedStar> stars = names.Find(query.text);
  if (!stars.empty()) {
    std::string text = query.text + " is ";
    for (size_t k = 0; k < stars.size(); ++k)
      text += (k == 0 ? "" : k + 1 == stars.size() ? " or " : ", ") + Numbers(stars[k]);
    return text + (stars.size() == 1 ? ", which has" : ", which have") + " no orbit in " + file_name;
  }
  std::string text;
  for (const std::string& name : names.Nearest(query.text, 3))
    text += (text.empty() ? "; the nearest names: " : ", ") + name;
  return text;
}

std::string ShownStarName(const std::string& star, const Orb6Orbit& orbit) {
  if (InstalledStarNames().names.Find(star).empty()) return Orb6Name(orbit);
  size_t first = star.find_first_not_of(" \t"), last = star.find_last_not_of(" \t");
  return star.substr(first, last - first + 1);
}
