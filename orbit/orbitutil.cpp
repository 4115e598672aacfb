#include "orbit/orbitutil.h"
// (stub: filled in by the orbit model work)
Real Tan(Real x) { return x; }
Real ArcSin(Real x) { return x; }
Real DegToRad(Real x) { return x; }
Real RadToDeg(Real x) { return x; }
Real Remainder(Real x, Real) { return x; }
int32_t TruncPlusOne(Real) { return 0; }
Real Hypot(Real x, Real) { return x; }
Real QuadrantAngle(Real x, Real) { return x; }
Real PositiveMod(Real x, Real) { return x; }
Real SolveKepler(Real M, Real) { return M; }
int LastKeplerIterations() { return 0; }
Real TrueAnomaly(Real, Real E) { return E; }
Real RadiusVector(Real a, Real, Real) { return a; }
Real ApparentEccentricity(Real e, Real, Real) { return e; }
