// INVERSE: solution of the normal equations by a square-root-free symmetric elimination,
// the inverse matrix in place, the e.s.d.s of the variables and the convergence test.
#pragma once

#include <vector>

#include "state/records.hpp"

namespace vesk {

// Solves amat x = bvec for variables 1 ... nvar (upper triangle of amat only).
//   nvar    in:  number of variables, 1 ... 150
//   status  out: 3 when every shift is at most 5e-7 or at most 5 % of its e.s.d., else 0
// On return bvec holds x, the upper triangle of amat the inverse C (for nvar = 1 amat and
// bvec are left as they were), and shift(v) = x(v), esdv(v) = sqrt(C(v, v)) sigfac.
// Singular matrix: a variable whose pivot is not positive, or keeps less than 1e-12 of its
// diagonal (it depends linearly on earlier variables within rounding), or whose row holds a
// value that is not a number, is taken out of the solution. Its inverse diagonal, solution, shift and e.s.d. are 0, the others are solved
// without it, and status is 0, so the caller's test of amat(v, v) <= 0 names it. No
// division by zero takes place and no result is a non-number.
void INVERSE(Records& rec, int nvar, int& status);

// The inverse C of the last INVERSE as a full nvar * nvar matrix, row-major, from its upper
// triangle (for nvar = 1 the matrix itself).
std::vector<double> inverse_rows(const Records& rec, int nvar);

}  // namespace vesk
