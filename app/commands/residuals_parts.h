// The parts of `orbitplot residuals` that its files share: the pieces of
// work the observations are cut into, and the texts around the rows.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/commands/residuals_cmd.h"
#include "catalog/observations.h"
#include "orbit/residuals.h"
#include "orbit/uncertainty.h"
#include "platform/line_reader.h"

namespace residuals_cmd {

constexpr const char* kTitle = "orbitplot residuals";

// Lines handed out as one piece of work, and the most bytes of them.
constexpr int kChunkLines = 4096;
constexpr size_t kChunkBytes = 4 << 20;
// With samples, a piece of about this many positions, so that a short file
// still spreads over the threads.
constexpr long long kChunkPositions = 1 << 16;

void Report(const std::string& text);

// A ratio of the σ in full, or nothing when there is none (NaN).
void AppendRatio(std::string& out, Real ratio);

// ---------------------------------------------------------------------------
// The work

// What the table and the statistics keep of a measurement, to count and
// list those beyond 3 RMS once the RMS is known.
struct Spooled {
  int line;
  Real epoch;
  Real dtheta;
  Real drho;
};

// Spooled records of any number of measurements in constant memory: in an
// unnamed temporary file, or in memory when none can be made.
class Spool {
 public:
  Spool() : file_(std::tmpfile()) {}
  ~Spool() {
    if (file_) std::fclose(file_);
  }
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  void Add(const std::vector<Spooled>& records) {
    if (records.empty()) return;
    if (file_ && std::fwrite(records.data(), sizeof(Spooled), records.size(), file_) == records.size())
      return;
    if (file_) {  // the disk is full: what was written is read back into memory
      std::vector<Spooled> before;
      ForEach([&before](const Spooled& s) { before.push_back(s); });
      std::fclose(file_);
      file_ = nullptr;
      memory_ = std::move(before);
    }
    memory_.insert(memory_.end(), records.begin(), records.end());
  }

  template <typename F>
  void ForEach(F each) {
    if (!file_) {
      for (const Spooled& s : memory_) each(s);
      return;
    }
    std::fflush(file_);
    std::rewind(file_);
    std::vector<Spooled> block(8192);
    for (size_t n; (n = std::fread(block.data(), sizeof(Spooled), block.size(), file_)) > 0;)
      for (size_t k = 0; k < n; ++k) each(block[k]);
    std::fseek(file_, 0, SEEK_END);
  }

 private:
  FILE* file_;
  std::vector<Spooled> memory_;
};

struct Job {
  const ResidualsOptions& options;
  const ObservationReader& reader;
  std::string file;  // the observations' name in messages
  bool rows;         // write the rows
  bool csv;
  bool spool;        // keep the measurements for the summary
  bool names, methods, references;  // extra columns written
  // The elements drawn from their errors, or null: no σ.
  const std::vector<OrbitElements>* samples = nullptr;
  int chunk_lines = kChunkLines;
};

// The σ of a computed position and the residual in its units.
struct Sigmas {
  Real theta = 0, rho = 0;             // degrees, arcseconds
  Real dtheta = 0, drho = 0;           // Δθ/σθ, Δρ/σρ; NaN where σ is 0
};

struct Chunk {
  std::string text;           // the lines, each followed by '\n'
  std::vector<int> overlong;  // lines too long to keep, in order
  int first_line = 0;
  int lines = 0;

  std::string out;
  std::string messages;
  ResidualSums sums;
  SigmaSums sigma_sums;
  std::vector<Spooled> spooled;
  long long failed = 0;
  long long taken = 0;                // rows of the star
  OtherStarNames other_stars;  // names of the rows of others, as NoteOtherStar keeps them
  SampleWork work;  // the samples, copied once, and room for their positions
};

// The rows of `c` computed and written as `job` says; a row that faults is
// reported and skipped.
void ComputeChunk(const Job& job, Chunk& c);

// Lines from `source` into `c` until it holds `lines` or kChunkBytes, or
// until no more are held (a pipe's rows go on as they come); false when the
// input has ended.
bool FillChunk(LineReader& source, Chunk& c, int lines);

// How the computed θ is referred: "referred to the equinox of each epoch
// (precession from 2000, RA ... deg, Dec ... deg)".
std::string ThetaFrameText(const Precession& precession);

// The table's header; `named`: the observations have a name column, so
// --star chooses rows.
std::string TableHeader(const ResidualsOptions& o, bool named);

// The titles of the table's columns, without and with the σ.
extern const char kTableTitles[];
extern const char kSigmaTableTitles[];

std::string TableSummary(const ResidualSummary& s, bool weighted, long long failed,
                         const std::vector<Spooled>& listed, const SigmaSums* sigmas);
std::string CsvSummary(const ResidualSummary& s, const SigmaSums* sigmas);

}  // namespace residuals_cmd
