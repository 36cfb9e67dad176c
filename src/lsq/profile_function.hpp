// YCALC: the calculated intensity of a data point or of a group of consecutive points
// (polynomial background plus the split profiles of the reflections in reach) and its
// derivatives with respect to the variables.
#pragma once

#include <algorithm>
#include <iterator>

#include "state/records.hpp"

namespace vesk {

// The background at 2theta (normalised units of yo): b0 + b1 x + ... + b5 x^5 with x the
// position in the analysis range mapped onto -1 ... 1; xpow receives 1, x, ... x^5.
float background(Records& rec, float two_theta_deg, float (&xpow)[6]);

// Collects, for every reflection of the analysis range, the first and last point its lines
// reach (cons.ipfa, ipfb as set for this cycle), so that YCALC visits only the reflections
// whose profiles can reach a point, and what every point of the pass shares (each line's
// factor of the cell rows, each component's variables). Call once the windows and the
// selection of variables are set and before the points of a pass are evaluated.
void prepare_profile_scan(Records& rec);

// Consecutive data points evaluated together, point n0 + k in lane k: each reflection's window
// is evaluated once for all of them, its lines and all derivative families, lane by lane with
// the same float operations in the same order as for a single point. The plain one-point
// reference is tests/lsq/profile_function_reference.hpp; the point-group test holds every lane
// equal to it bit for bit.
constexpr int kGroupPoints = 8;
typedef float GroupLanes __attribute__((vector_size(4 * kGroupPoints)));

struct PointGroup {
  PointGroup() { std::fill(std::begin(slot), std::end(slot), -1); }
  float Yo[kGroupPoints], Yc[kGroupPoints], Yb[kGroupPoints];
  GroupLanes D[N_V];  // D[v][k]: dYc/d(variable v) at point n0 + k, v = 1 ... nvar
  // Work space: the reflections reaching a point of the group in increasing order, with the
  // lanes each line reaches (bit k for point n0 + k), and the sum over its lines at each point;
  // slot[i], the entry of reflection i while the group is scanned (-1 for none, between groups).
  struct Reach {
    int i;
    unsigned lines[3];  // [1..2]
  } reach[N_I];
  GroupLanes reach_y[N_I];
  int nreach;
  int slot[N_I];
};

// Evaluates points n0 ... n0 + count - 1 (count 1 ... kGroupPoints, after
// prepare_profile_scan) as YCALC does one at a time, in order, with kcur carried from point
// to point. Fills Yo, Yc and Yb of every lane (Yc = Yb = 0 where yo <= 0) and, when status
// is 0, D[1 ... nvar] of every lane (zero where yo <= 0 and for lanes past count); yc and
// riobs as YCALC.
void evaluate_point_group(Records& rec, int& kcur, int status, int nvar, int n0, int count, PointGroup& group);

// Evaluates data point n (after prepare_profile_scan).
//   kcur    in/out: first reflection still in reach; 1 before the first point of a pass,
//                   then advanced here as the points move up in 2theta; never below nrxa,
//                   the first reflection evaluated for the analysis range
//   status  in:     cycle status; derivatives are formed only when it is 0
//   nvar    in:     number of least-squares variables (D must be cleared to nvar by the caller)
//   n       in:     data-point index
//   Yo, Yc, Yb out: observed, calculated and background intensity
//   D       out:    D[v] += dYc/d(variable v)
// Side effects: yidata.yc[n] = Yc, and the observed net intensity of the point is shared
// out to riobs of the contributing reflections in proportion to their calculated parts.
// A point with yo <= 0 only sets yc[n] = 0 and leaves Yc, Yb and D untouched.
void YCALC(Records& rec, int& kcur, int status, int nvar, int n, float& Yo, float& Yc, float& Yb,
           float (&D)[N_V]);

}  // namespace vesk
