/*
 * Collects the samples of a posterior file and, in the same pass, the index of the densest one. A
 * file problem ends the reading at once, while a bad row is skipped and counted. Rows beyond the
 * limit are still read, for the counts and the convergence mark.
 */
#include "app/sources/posterior_samples.h"

#include <cmath>
#include <cstdio>

#include "catalog/posterior_file.h"
#include "app/sources/file_rows.h"

bool ReadPosteriorFile(const std::string& path, const std::string& title, PosteriorRead& read,
                       std::string& problem) {
  read = PosteriorRead();
  FileRows rows(title);
  if (!rows.Open(path, problem)) return false;
  read.file = rows.file();
  PosteriorReader reader;
  Real best_density = 0;
  TextLine next;
  while (rows.Next(next)) {
    PosteriorRow row;
    const PosteriorLine line = reader.Read(next.text, static_cast<int>(next.number), row);
    switch (line.kind) {
      case PosteriorLineKind::kFileProblem:
        problem = rows.InFile(line.problem);
        return false;
      case PosteriorLineKind::kProblem:
        rows.Skip(next.number, line.problem);
        break;
      case PosteriorLineKind::kSample:
        // Stands before the limit test, so one unconverged row marks the whole file, even a row
        // that is not kept.
        read.converged = read.converged && row.converged;
        if (read.samples.size() < kMaxPosteriorSamples) {
          // `best` below 0 lets the first density that is not NaN in whatever its sign, since
          // `best_density` starts at 0. Densities -12.5, -10, -10 give index 1: a tie keeps the
          // earlier sample.
          if (!std::isnan(row.log_posterior) &&
              (read.best < 0 || row.log_posterior > best_density)) {
            // The size before push_back is the index this sample is about to get.
            read.best = static_cast<long long>(read.samples.size());
            best_density = row.log_posterior;
          }
          read.samples.push_back(row.elements);
        }
        else
          ++read.not_kept;
        break;
      default:
        break;
    }
  }
  // Finish also fills `failed`, so it comes before the test for an empty list.
  if (!rows.Finish(problem, read.failed)) return false;
  if (read.samples.empty()) {
    problem = read.file + ": no samples of a posterior in the file";
    return false;
  }
  if (read.not_kept > 0)
    std::fprintf(stderr, "%s: %s: the first %zu samples are used, %lld more are not\n", title.c_str(),
                 read.file.c_str(), kMaxPosteriorSamples, read.not_kept);
  if (!read.converged)
    std::fprintf(stderr, "%s: %s: the samples are marked not converged; they may not be the posterior\n",
                 title.c_str(), read.file.c_str());
  return true;
}
