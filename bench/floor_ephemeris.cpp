// The floor of a one-core ephemeris: what a plain C++ loop costs for the same
// rows as `orbitplot ephemeris --csv` — Kepler's equation by Newton's method
// in double, θ and ρ from the textbook formulas, every number written by
// std::to_chars (shortest round trip) into a buffer written out a megabyte at
// a time. No guards, no faults, no exact digits: the yardstick scripts/bench.sh
// sets the program against.
//
//   floor_ephemeris P T e a i node omega FROM STEP COUNT > out.csv
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 11) {
    std::fprintf(stderr, "usage: floor_ephemeris P T e a i node omega FROM STEP COUNT\n");
    return 2;
  }
  double v[10];
  for (int k = 0; k < 10; ++k) v[k] = std::strtod(argv[k + 1], nullptr);
  const double P = v[0], T = v[1], e = v[2], a = v[3];
  const double deg = std::numbers::pi / 180;
  const double ci = std::cos(v[4] * deg), node = v[5], omega = v[6] * deg;
  const double from = v[7], step = v[8];
  const long long count = std::atoll(argv[10]);
  const double k = std::sqrt((1 + e) / (1 - e));

  std::vector<char> buffer(1 << 20);
  size_t used = 0;
  auto flush = [&] {
    if (write(STDOUT_FILENO, buffer.data(), used) < 0) std::exit(4);
    used = 0;
  };
  auto put = [&](double x, char end) {
    auto r = std::to_chars(buffer.data() + used, buffer.data() + buffer.size(), x);
    *r.ptr = end;
    used = static_cast<size_t>(r.ptr + 1 - buffer.data());
  };
  const char header[] = "epoch,theta_deg,rho_arcsec,ecc_anomaly_deg\n";
  for (const char* c = header; *c; ++c) buffer[used++] = *c;
  for (long long row = 0; row < count; ++row) {
    const double t = from + step * static_cast<double>(row);
    double M = std::fmod(2 * std::numbers::pi * (t - T) / P, 2 * std::numbers::pi);
    if (M < 0) M += 2 * std::numbers::pi;
    double E = e < 0.8 ? M : std::numbers::pi;
    for (int n = 0; n < 50; ++n) {
      const double d = (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
      E -= d;
      if (std::fabs(d) < 1e-12) break;
    }
    const double nu = 2 * std::atan(k * std::tan(E / 2));
    const double r = a * (1 - e * std::cos(E));
    const double u = nu + omega;
    const double x = std::cos(u), y = std::sin(u) * ci;
    double theta = std::atan2(y, x) / deg + node;
    theta = std::fmod(theta, 360.0);
    if (theta < 0) theta += 360;
    put(t, ',');
    put(theta, ',');
    put(r * std::sqrt(x * x + y * y), ',');
    put(E / deg, '\n');
    if (used > buffer.size() - 128) flush();
  }
  flush();
  return 0;
}
