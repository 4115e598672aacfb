/*
 * Reads an observations file in two stages. The stream reads up to the layout and holds back a
 * data row if that is what revealed it; the whole-file reader then parses the held row and the
 * rest, and sorts them into kept, surplus, skipped and other stars' rows. The held row has to be
 * taken before further lines, or the first measurement is left out.
 */
#include "app/sources/observations_file.h"

#include "app/sources/now.h"

ObservationsStream::ObservationsStream(const StarRule& rule, std::string title)
    : reader_(rule.Test()), rows_(std::move(title)) {
  reader_.SetNow(NowBesselianYear());
}

bool ObservationsStream::Open(const std::string& path, std::string& problem) {
  if (!rows_.Open(path, problem)) return false;
  TextLine next;
  while (!reader_.IsLayoutKnown() && rows_.Next(next)) {
    Observation ignored;
    ObservationLine read = reader_.Read(next.text, static_cast<int>(next.number), ignored);
    if (read.kind == ObservationLineKind::kFileProblem) {
      problem = rows_.InFile(std::to_string(read.problem_line) + ": " + read.problem);
      return false;
    }
    if (reader_.IsLayoutKnown() && read.kind != ObservationLineKind::kHeader) {
      // The text is copied into the stream and the held row refers to that copy, so reading
      // further lines does not disturb it.
      held_text_.assign(next.text);
      held_row_ = next;
      held_row_.text = held_text_;
      held_ = true;
    }
  }
  // A file that ends before its layout is known is no failure here: the problem is empty unless
  // the reading itself stopped.
  problem = rows_.problem();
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
  FileRows& rows = stream.rows();
  TextLine next;
  bool held = stream.TakeHeldRow(next);
  while (held || rows.Next(next)) {
    held = false;
    const int number = static_cast<int>(next.number);
    Observation observation;
    ObservationLine line = stream.reader().ParseRow(next.text, number, observation);
    switch (line.kind) {
      case ObservationLineKind::kProblem:
        rows.Skip(number, line.problem);
        break;
      case ObservationLineKind::kObservation:
        if (!line.warning.empty()) rows.Note(number, line.warning);
        // Surplus rows are still parsed, so faults are reported to the end of the file: of 100002
        // usable rows, 100000 are kept and not_kept is 2.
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
  if (!rows.Finish(problem, read.failed)) return false;
  const ObservationLayout& layout = stream.reader().Layout();
  read.has_names = layout.known && layout.Has(kObsName);
  read.has_weights = layout.known && layout.Has(kObsWeight);
  read.file = stream.file();
  return true;
}

std::vector<Observation> ObservationsOfStar(const ObservationsRead& read, const StarRule& rule,
                                            std::string& note) {
  note.clear();
  // Starts from the names the reader already turned away, so the note also covers rows that never
  // reached `observations`.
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
