/*
 * Turns ephemeris rows into CSV or aligned table text, with the matching headers, and writes text
 * to a file descriptor in blocks. The row functions append to a raw character buffer and return
 * the new end, so calls chain, and the caller must supply enough room. The table titles use the
 * same column widths and two-blank gaps as the rows, so a change to one needs the other.
 * BlockWriter gathers small pieces of text and remembers the first write error, which Flush
 * reports.
 */
#include "app/output/ephemeris_format.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "app/output/number_text.h"
#include "catalog/epochs.h"
#include "orbit/uncertainty.h"
#include "catalog/units.h"

namespace {

constexpr int kTableColumn = 16;
// The spread's columns: seven significant digits are more than its
// statistics hold.
constexpr int kSpreadColumn = 12;
constexpr int kSpreadDigits = 7;
constexpr int kIsoColumn = 19;  // 2026-12-22T21:30:15

// Writes the fewest digits that read back as the same value. It may use 32 characters from out,
// and nothing checks that they are there.
char* AppendShortest(char* out, Real value) { return std::to_chars(out, out + 32, value).ptr; }

// Right-aligned in a column of `width`, `digits` significant digits.
char* AppendTableField(char* out, Real value, int digits = 10, int width = kTableColumn) {
  char field[32];
  char* end = std::to_chars(field, field + sizeof field, value, std::chars_format::general, digits).ptr;
  long length = end - field;
  // In a column of 12 with seven digits, 123.456789 becomes 123.4568 after four blanks. Text wider
  // than the column gets no padding and is written whole, so the row shifts but no digit is lost.
  for (long pad = width - length; pad > 0; --pad) *out++ = ' ';
  std::memcpy(out, field, static_cast<size_t>(length));
  return out + length;
}

char* AppendText(char* out, const std::string& text, int width) {
  for (long pad = width - static_cast<long>(text.size()); pad > 0; --pad) *out++ = ' ';
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* AppendEpoch(char* out, Real year, const RowFormat& format) {
  bool table = format.style == RowStyle::kTable;
  switch (format.epoch) {
    case EpochFormat::kYear:
      return table ? AppendTableField(out, year) : AppendShortest(out, year);
    // A day is 1e-5 of a Julian date's digits: more of them in the table,
    // so that its epochs keep about a tenth of a second.
    case EpochFormat::kJd: {
      Real jd = JulianDateFromBesselianYear(year);
      return table ? AppendTableField(out, jd, 13) : AppendShortest(out, jd);
    }
    case EpochFormat::kMjd: {
      // A present-day MJD has five digits before the point where a Julian date has seven, so 11
      // significant digits here keep the same six decimals as 13 do there.
      Real mjd = JulianDateFromBesselianYear(year) - 2400000.5;
      return table ? AppendTableField(out, mjd, 11) : AppendShortest(out, mjd);
    }
    case EpochFormat::kIso:
      // Width 0 makes the padding count negative, so a CSV field gets no leading blanks.
      return AppendText(out, IsoDateText(year), table ? kIsoColumn : 0);
  }
  return out;
}

}  // namespace

char* AppendEpochField(char* out, Real year, const RowFormat& format) { return AppendEpoch(out, year, format); }

// Returns the position just after the line feed and writes no terminating zero, so callers must
// take the text as a pointer pair, as CsvRowText does.
char* AppendRow(char* out, const EphemerisRow& row, const RowFormat& format,
                const PositionSpread* spread) {
  out = AppendEpoch(out, row.epoch, format);
  for (Real value : {row.theta, row.rho, row.ecc_anomaly}) {
    if (format.style == RowStyle::kCsv) {
      *out++ = ',';
      out = AppendShortest(out, value);
    } else {
      *out++ = ' ';
      *out++ = ' ';
      out = AppendTableField(out, value);
    }
  }
  if (spread != nullptr) {
    for (Real value : {spread->theta_sigma, spread->rho_sigma, spread->theta_lo, spread->theta_hi,
                       spread->rho_lo, spread->rho_hi}) {
      if (format.style == RowStyle::kCsv) {
        *out++ = ',';
        out = AppendShortest(out, value);
      } else {
        *out++ = ' ';
        *out++ = ' ';
        out = AppendTableField(out, value, kSpreadDigits, kSpreadColumn);
      }
    }
  } else if (format.spread_columns) {
    // A row without a spread still fills the six columns: six bare commas in CSV, or six runs of
    // 14 blanks in the table, 12 for the column and 2 for the gap. Otherwise its field count would
    // differ from the header's.
    for (int k = 0; k < 6; ++k) {
      if (format.style == RowStyle::kCsv) {
        *out++ = ',';
      } else {
        out = AppendText(out, "", kSpreadColumn + 2);
      }
    }
  }
  *out++ = '\n';
  return out;
}

std::string CsvRowText(const EphemerisRow& row) {
  char buf[kMaxRowText];
  return std::string(buf, AppendRow(buf, row, RowFormat{}));
}

std::string CsvHeader(EpochFormat epoch, const std::string& leading,
                      const SamplingPlan* sampling) {
  // Indexed by the enumerator's value, so the names must stay in the order of EpochFormat. The
  // same holds in TableTitles.
  const char* names[] = {"epoch", "epoch_jd", "epoch_mjd", "epoch_utc"};
  std::string text;
  if (sampling != nullptr)
    text = "# theta and rho uncertainties from the element errors: " + SamplingSummary(*sampling) +
           "; " + CorrelationNote(*sampling) + "\n";
  // Nothing is put between leading and the epoch's name, so leading must bring its own comma.
  text += leading + names[static_cast<int>(epoch)] + ",theta_deg,rho_arcsec,ecc_anomaly_deg";
  if (sampling != nullptr)
    text += ",theta_sigma_deg,rho_sigma_arcsec,theta_lo_deg,theta_hi_deg,rho_lo_arcsec,rho_hi_arcsec";
  return text + "\n";
}

std::string TableTitles(EpochFormat epoch, bool spread) {
  const char* names[] = {"epoch", "epoch (JD)", "epoch (MJD)", "epoch (UTC)"};
  int width = epoch == EpochFormat::kIso ? kIsoColumn : kTableColumn;
  char buf[320];
  // The widest line, with ISO epochs and a spread, takes 19 + 3 * 18 + 6 * 14 = 157 characters,
  // well within buf. The returned length is where the spread's titles go on.
  int length = std::snprintf(buf, sizeof buf, "%*s  %*s  %*s  %*s", width,
                             names[static_cast<int>(epoch)], kTableColumn, "theta (deg)",
                             kTableColumn, "rho (arcsec)", kTableColumn, "E (deg)");
  if (spread)
    std::snprintf(buf + length, sizeof buf - static_cast<size_t>(length),
                  "  %*s  %*s  %*s  %*s  %*s  %*s", kSpreadColumn, "theta sigma", kSpreadColumn,
                  "rho sigma", kSpreadColumn, "theta lo", kSpreadColumn, "theta hi", kSpreadColumn,
                  "rho lo", kSpreadColumn, "rho hi");
  return std::string(buf) + "\n";
}

std::string TableHeader(const OrbitElements& el, const Precession& precession, EpochFormat epoch,
                        Real apparent_eccentricity, const SamplingPlan* sampling,
                        const std::string& source) {
  std::string text;
  // The label column is 25 wide plus a blank. The lines built by hand below pad their labels to
  // the same 26 characters so that the values line up.
  auto line = [&](const char* label, Real value, const char* unit, Real error) {
    char buf[200];
    std::string error_text;
    // An error of zero counts as none given, and the element is then printed without a +/- part.
    if (sampling != nullptr && error != 0) error_text = " +/- " + ShortestRealText(error);
    std::snprintf(buf, sizeof buf, "%-25s %s%s%s\n", label, ShortestRealText(value).c_str(),
                  error_text.c_str(), unit);
    text += buf;
  };
  ElementErrors errors;
  if (sampling != nullptr) errors = sampling->errors;
  text += "Apparent orbit ephemeris\n";
  if (!source.empty()) text += "orbit                     " + source + "\n";
  line("period", el.period, " years", errors.period);
  line("periastron", el.periastron, " (Besselian year)", errors.periastron);
  line("eccentricity", el.eccentricity, "", errors.eccentricity);
  line("semimajor axis", el.axis, " arcsec", errors.axis);
  line("inclination", el.inclination, " deg", errors.inclination);
  line("node", el.node, " deg", errors.node);
  line("longitude of periastron", el.longitude, " deg", errors.longitude);
  text += "apparent eccentricity     " + TenDigits(apparent_eccentricity) + "\n";
  if (precession.on) {
    text += "theta is referred to the equinox of each epoch (precession from " +
            TenDigits(precession.equinox) + ", RA " + TenDigits(precession.ra) + " deg, Dec " +
            TenDigits(precession.dec) + " deg)\n";
  } else {
    text += "theta is referred to the equinox of the elements\n";
  }
  if (sampling != nullptr) {
    text += "uncertainty               Monte Carlo, " + SamplingSummary(*sampling) + "\n";
    text += "                          " + CorrelationNote(*sampling) + "\n";
    text += "                          sigma: standard deviation (of theta: circular), deg and arcsec\n";
    text += "                          lo, hi: the 68 % interval (theta lo > hi: it spans 0/360)\n";
  }
  text += "\n";
  text += TableTitles(epoch, sampling != nullptr);
  return text;
}

BlockWriter::BlockWriter(int fd) : fd_(fd) { pending_.reserve(kBlock); }

void BlockWriter::Write(std::string_view text) {
  // Flushing first keeps the order of the output when a large text bypasses the buffer. Text of
  // kBlock or more goes straight out; anything smaller now fits, so pending_ does not grow past
  // kBlock.
  if (pending_.size() + text.size() > kBlock) Flush();
  if (text.size() >= kBlock) {
    WriteAll(text);
  } else {
    pending_.append(text);
  }
}

// Small texts stay in memory until a later call pushes them out, so finish with Flush and test its
// result. The buffer is emptied even after a failure.
bool BlockWriter::Flush() {
  WriteAll(pending_);
  pending_.clear();
  return error_ == 0;
}

// A write may take only part of the text, so the loop goes on with the rest. Once error_ is set
// the loop does not start again, and later output is dropped.
void BlockWriter::WriteAll(std::string_view text) {
  while (!text.empty() && error_ == 0) {
    ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno; EIO stands in for it, so the loop ends instead of
      // repeating for ever.
      error_ = n < 0 ? errno : EIO;
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}
