// The positions of many element samples at one epoch, several samples at a
// time in the lanes of the processor's vector registers: the sines, cosines
// and arctangents from glibc's vector maths library (libmvec). For the
// spread of the samples, which is a Monte Carlo estimate, not for printed
// positions.
#pragma once

#include <cstddef>

#include "orbit/thiele_innes.h"

// PlanePosition(orbits[k], t, theta[k], rho[k], east[k], north[k]) for
// k < n, each within a few units of the last place of the one-sample
// result (libmvec's functions are within 4 units of the last place; near
// periastron of an orbit close to e = 1 Kepler's equation magnifies that by
// up to 1 / (1 - e)). The same floating-point fault flags for the same
// inputs. Same inputs, same bits on one machine: the lanes are 4 wide where
// the processor has AVX2 and FMA, 2 wide otherwise, and the samples left
// over go one by one.
void PlanePositions(const PlaneOrbit* orbits, size_t n, Real t, Real* theta, Real* rho, Real* east,
                    Real* north);

// The same on lanes of one width: 2 (SSE) or 4 (AVX2 and FMA, which the
// processor must have: HasFourLanes). For tests and benchmarks.
void PlanePositionsInLanes(int width, const PlaneOrbit* orbits, size_t n, Real t, Real* theta, Real* rho,
                           Real* east, Real* north);
bool HasFourLanes();
