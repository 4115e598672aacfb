#include "app/sources/observations_file.h"

#include <cstdio>

#include "platform/line_reader.h"
#include "platform/text_file.h"
#include "app/sources/now.h"

bool ReadObservationsFile(const std::string& path, const StarRule& rule, const std::string& title,
                          ObservationsRead& read, std::string& problem) {
  read = ObservationsRead();
  LineReader source;
  if (!source.Open(path, problem)) return false;
  const std::string name = TextFileName(path);
  ObservationReader reader(rule.Test());
  reader.SetNow(NowBesselianYear());
  TextLine next;
  auto report = [&](int line, const std::string& what) {
    std::fprintf(stderr, "%s: %s:%d: %s\n", title.c_str(), name.c_str(), line, what.c_str());
  };
  while (source.Next(next)) {
    const int number = static_cast<int>(next.number);
    const std::string_view text = next.text;
    if (next.too_long) {
      report(number, source.TooLongText() + "; row skipped");
      ++read.failed;
      continue;
    }
    Observation observation;
    ObservationLine line = reader.Read(text, number, observation);
    switch (line.kind) {
      case ObservationLineKind::kFileProblem:
        problem = name + ":" + std::to_string(line.problem_line) + ": " + line.problem;
        return false;
      case ObservationLineKind::kProblem:
        report(number, line.problem + "; row skipped");
        ++read.failed;
        break;
      case ObservationLineKind::kObservation:
        if (!line.warning.empty()) report(number, line.warning);
        if (read.observations.size() < kMaxDrawnObservations)
          read.observations.push_back(std::move(observation));
        else
          ++read.not_kept;
        break;
      case ObservationLineKind::kOtherStar:
        NoteOtherStar(observation.name, read.other_stars);
        break;
      default:
        break;
    }
  }
  if (!source.problem().empty()) {
    problem = source.problem();
    return false;
  }
  read.has_names = reader.Layout().known && reader.Layout().Has(kObsName);
  read.has_weights = reader.Layout().known && reader.Layout().Has(kObsWeight);
  read.file = name;
  return true;
}

std::vector<Observation> ObservationsOfStar(const ObservationsRead& read, const StarRule& rule,
                                            std::string& note) {
  note.clear();
  OtherStarNames others = read.other_stars;
  std::vector<Observation> chosen;
  for (const Observation& o : read.observations) {
    if (!read.has_names || rule.Takes(o.name))
      chosen.push_back(o);
    else
      NoteOtherStar(o.name, others);
  }
  if (chosen.empty() && !others.empty()) note = NoRowsOfStarText(rule, others);
  return chosen;
}
