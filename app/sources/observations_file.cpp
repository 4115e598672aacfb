#include "app/sources/observations_file.h"

#include <cstdio>

#include "platform/line_reader.h"
#include "platform/text_file.h"
#include "app/sources/now.h"

ObservationsStream::ObservationsStream(const StarRule& rule, std::string title)
    : reader_(rule.Test()), title_(std::move(title)) {
  reader_.SetNow(NowBesselianYear());
}

void ObservationsStream::ReportSkipped(long long number, const std::string& what) {
  std::fprintf(stderr, "%s: %s:%lld: %s; row skipped\n", title_.c_str(), file_.c_str(), number, what.c_str());
  ++failed_;
}

bool ObservationsStream::Open(const std::string& path, std::string& problem) {
  if (!lines_.Open(path, problem)) return false;
  file_ = TextFileName(path);
  TextLine next;
  while (!reader_.IsLayoutKnown() && lines_.Next(next)) {
    const int number = static_cast<int>(next.number);
    if (next.too_long) {
      ReportSkipped(number, lines_.TooLongText());
      continue;
    }
    Observation ignored;
    ObservationLine read = reader_.Read(next.text, number, ignored);
    if (read.kind == ObservationLineKind::kFileProblem) {
      problem = file_ + ":" + std::to_string(read.problem_line) + ": " + read.problem;
      return false;
    }
    if (reader_.IsLayoutKnown() && read.kind != ObservationLineKind::kHeader) {
      held_text_.assign(next.text);
      held_row_ = next;
      held_row_.text = held_text_;
      held_ = true;
    }
  }
  problem = lines_.problem();
  return problem.empty();
}

bool ObservationsStream::TakeHeldRow(TextLine& row) {
  if (!held_) return false;
  held_ = false;
  row = held_row_;
  return true;
}

bool ReadObservationsFile(const std::string& path, const StarRule& rule, const std::string& title,
                          ObservationsRead& read, std::string& problem) {
  read = ObservationsRead();
  ObservationsStream stream(rule, title);
  if (!stream.Open(path, problem)) return false;
  const std::string& name = stream.file();
  auto report = [&](int line, const std::string& what) {
    std::fprintf(stderr, "%s: %s:%d: %s\n", title.c_str(), name.c_str(), line, what.c_str());
  };
  LineReader& source = stream.lines();
  TextLine next;
  bool held = stream.TakeHeldRow(next);
  while (held || source.Next(next)) {
    held = false;
    const int number = static_cast<int>(next.number);
    if (next.too_long) {
      stream.ReportSkipped(number, source.TooLongText());
      continue;
    }
    Observation observation;
    ObservationLine line = stream.reader().ParseRow(next.text, number, observation);
    switch (line.kind) {
      case ObservationLineKind::kProblem:
        stream.ReportSkipped(number, line.problem);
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
  read.failed = stream.failed();
  const ObservationLayout& layout = stream.reader().Layout();
  read.has_names = layout.known && layout.Has(kObsName);
  read.has_weights = layout.known && layout.Has(kObsWeight);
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
