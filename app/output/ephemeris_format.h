// How the ephemeris command writes its rows: CSV with every digit, or a table
// of ten significant digits under a header; the epoch as a year, a Julian
// date, a modified Julian date or a UTC date and time.
#pragma once

#include <string>
#include <string_view>

#include "orbit/sky_position.h"
#include "orbit/sampling.h"

enum class RowStyle { kCsv, kTable };

// How the epoch column is written.
enum class EpochFormat { kYear, kJd, kMjd, kIso };

struct RowFormat {
  RowStyle style = RowStyle::kCsv;
  EpochFormat epoch = EpochFormat::kYear;
  // The spread's columns are written, empty in a row without one (an orbit
  // of a list whose errors are not known).
  bool spread_columns = false;
};

// The most bytes AppendRow writes for one row, and more with a spread.
constexpr size_t kMaxRowText = 160;
constexpr size_t kMaxSpreadText = 6 * 32;

// Appends one row and its line end at `out`; returns the end. With
// `spread`, its columns follow E: the deviations of theta and rho, then the
// 68 % intervals (theta_lo, theta_hi, rho_lo, rho_hi).
char* AppendRow(char* out, const EphemerisRow& row, const RowFormat& format,
                const PositionSpread* spread = nullptr);

// The epoch alone as AppendRow writes it (a column of the table, or the
// CSV's field without its separator); returns the end.
char* AppendEpochField(char* out, Real year, const RowFormat& format);

// "epoch,theta,rho,E\n" in CSV, the epoch as a year, each number the
// shortest text that reads back exactly.
std::string CsvRowText(const EphemerisRow& row);

// The header row of the CSV: "epoch,theta_deg,rho_arcsec,ecc_anomaly_deg"
// (the epoch column named for its format: epoch_jd, epoch_mjd, epoch_utc),
// with `leading` columns before it ("name,"), and a line end. With
// `sampling`, a comment line first ("# ... 2000 samples, seed 2024; ...
// independent ...") and the spread's columns after E: theta_sigma_deg,
// rho_sigma_arcsec, theta_lo_deg, theta_hi_deg, rho_lo_arcsec, rho_hi_arcsec.
std::string CsvHeader(EpochFormat epoch, const std::string& leading,
                      const SamplingPlan* sampling = nullptr);

// The titles of the table's columns, aligned over its fields; with
// `spread`, the spread's columns too.
std::string TableTitles(EpochFormat epoch, bool spread = false);

// The header of the table: the orbit's source when there is one (a line
// "orbit   <source>"), the elements, the apparent eccentricity, which
// equinox theta is referred to, a blank line and the titles. With
// `sampling`, each element's error after it, how the spread was drawn and
// what its columns are.
std::string TableHeader(const OrbitElements& elements, const Precession& precession,
                        EpochFormat epoch, Real apparent_eccentricity,
                        const SamplingPlan* sampling = nullptr, const std::string& source = "");

// Writes everything to a file descriptor in large blocks.
class BlockWriter {
 public:
  explicit BlockWriter(int fd);

  void Write(std::string_view text);
  // False once a write has failed; `error` is its errno.
  bool Flush();
  int error() const { return error_; }

 private:
  static constexpr size_t kBlock = 1 << 20;

  void WriteAll(std::string_view text);

  int fd_;
  int error_ = 0;
  std::string pending_;
};
