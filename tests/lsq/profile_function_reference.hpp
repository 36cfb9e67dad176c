// The profile function at one data point written plainly, for the tests only: every
// reflection of the analysis range within 4 degrees of the point, each line whose window holds
// it, and each derivative row as its formula reads, all in single precision. It keeps no
// cursor and nothing prepared for a pass, and takes the float operations of each point in the
// order the point groups of lsq/profile_function.cpp take them, so the two agree bit for bit.
#pragma once

#include "state/records.hpp"

namespace vesk::testing {

// Evaluates data point n as YCALC does, without its cursor:
//   status  in:  cycle status; derivatives are formed only when it is 0
//   n       in:  data-point index
//   Yo, Yc, Yb out: observed, calculated and background intensity
//   D       out: D[v] = dYc/d(variable v) (the caller clears D)
// Side effects: yc(n) = Yc, and the point's observed net intensity shared out to riobs of
// the reflections reaching it, in proportion to their calculated parts. A point with
// yo <= 0 only sets yc(n) = 0.
void reference_point(Records& rec, int status, int n, float& Yo, float& Yc, float& Yb, float (&D)[N_V]);

}  // namespace vesk::testing
