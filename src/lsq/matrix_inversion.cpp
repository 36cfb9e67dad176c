// INVERSE: M = U^T D^-1 U elimination without pivoting on the stored upper triangle, back
// substitution, C = U^-1 D U^-T in place, e.s.d.s and the 5 % convergence rule.
#include "lsq/matrix_inversion.hpp"

#include <algorithm>
#include <cmath>

#include "state/records.hpp"

namespace vesk {

namespace {

// A pivot that keeps less than this share of its diagonal is the rounding residue of a
// variable that depends linearly on earlier ones.
constexpr double kPivotFloor = 1e-12;

constexpr float kShiftFloor = 5e-7f;    // a shift this small never holds up convergence
constexpr float kShiftPerEsd = 0.05f;   // converged when every shift is within 5 % of its e.s.d.

}  // namespace

void INVERSE(Records& rec, int nvar, int& status) {
  auto& matrxf = rec.matrxf;
  auto& matrxe = rec.matrxe;
  status = 3;
  if (nvar < 1) return;
  const int n = std::min(nvar, kMaxVariables);
  auto& a = matrxf.amat;
  double* b = matrxf.bvec;
  double x[N_V];       // solution
  double c_diag[N_V];  // inverse diagonal
  bool singular = false;

  if (n == 1) {
    const double a11 = a[1][1];
    if (a11 > 0.0 && std::isfinite(a11) && std::isfinite(b[1])) {
      x[1] = b[1] / a11;
      c_diag[1] = 1.0 / a11;
    } else {
      x[1] = 0.0;
      c_diag[1] = 0.0;
      singular = true;
    }
  } else {
    double diag0[N_V];
    bool removed[N_V] = {};
    for (int j = 1; j <= n; ++j) diag0[j] = a[j][j];

    // A variable without a usable pivot leaves the system: its row and column become those
    // of a unit pivot with nothing coupled to it.
    auto pivot_usable = [&](int j) {
      const double p = a[j][j];
      return p > 0.0 && p > kPivotFloor * diag0[j] && std::isfinite(p);
    };
    auto take_out = [&](int j) {
      removed[j] = true;
      singular = true;
      for (int l = j; l <= n; ++l) a[j][l] = 0.0;
      for (int i = 1; i < j; ++i) a[i][j] = 0.0;
      a[j][j] = 1.0;
      b[j] = 0.0;
    };

    // A variable with a value that is not a number in its row, column or right-hand side
    // cannot be solved for.
    bool broken[N_V] = {};
    for (int j = 1; j <= n; ++j) {
      if (!std::isfinite(b[j])) broken[j] = true;
      for (int l = j; l <= n; ++l)
        if (!std::isfinite(a[j][l])) broken[j] = broken[l] = true;
    }
    for (int j = 1; j <= n; ++j)
      if (broken[j]) take_out(j);

    // Elimination: row j loses the multiples r(i) = U(i, j)/U(i, i) of the reduced rows above.
    double ratio[N_V];
    if (!removed[1] && !pivot_usable(1)) take_out(1);
    for (int j = 2; j <= n; ++j) {
      for (int i = 1; i < j; ++i) ratio[i] = removed[i] ? 0.0 : a[i][j] / a[i][i];
      double bj = b[j];
      for (int i = 1; i < j; ++i) bj -= ratio[i] * b[i];
      b[j] = bj;
      double* row = a[j];
      for (int i = 1; i < j; ++i) {
        const double r = ratio[i];
        if (r == 0.0) continue;
        const double* above = a[i];
        for (int l = j; l <= n; ++l) row[l] -= r * above[l];
      }
      if (!removed[j] && !pivot_usable(j)) take_out(j);
    }

    // Back substitution: U x = the eliminated right-hand side.
    for (int j = n; j >= 1; --j) {
      double s = b[j];
      for (int l = j + 1; l <= n; ++l) s -= a[j][l] * b[l];
      b[j] = s / a[j][j];
    }

    // V = U^-1, row by row: row j of V solves v U = e_j, each element of the row added into
    // the rest of the row as soon as it is known (rows below j are still U).
    double pivot[N_V];
    for (int m = 1; m <= n; ++m) pivot[m] = a[m][m];
    for (int j = 1; j <= n; ++j) {
      double* row = a[j];
      const double vjj = 1.0 / row[j];
      row[j] = vjj;
      for (int l = j + 1; l <= n; ++l) row[l] *= vjj;
      for (int m = j + 1; m <= n; ++m) {
        const double vm = -row[m] / pivot[m];
        row[m] = vm;
        const double* u = a[m];
        for (int l = m + 1; l <= n; ++l) row[l] += vm * u[l];
      }
    }

    // C = V D V^T with D = diag(U): C(j, l) = sum over m >= l of V(j, m) U(m, m) V(l, m).
    // Row j is replaced in increasing l; the rows below it are still V.
    double scaled[N_V];
    for (int j = 1; j <= n; ++j) {
      double* row = a[j];
      for (int m = j; m <= n; ++m) scaled[m] = row[m] * pivot[m];
      for (int l = j; l <= n; ++l) {
        const double* vl = a[l];
        double s = 0.0;
        for (int m = l; m <= n; ++m) s += scaled[m] * vl[m];
        row[l] = s;
      }
    }

    for (int v = 1; v <= n; ++v) {
      if (removed[v]) a[v][v] = 0.0;
      x[v] = b[v];
      c_diag[v] = a[v][v];
    }
  }

  for (int v = 1; v <= n; ++v) {
    matrxe.shift[v] = static_cast<float>(x[v]);
    matrxe.esdv[v] = static_cast<float>(std::sqrt(std::max(c_diag[v], 0.0)) * matrxf.sigfac);
  }
  if (singular) {
    status = 0;
    return;
  }
  for (int v = 1; v <= n; ++v) {
    const float shift = std::fabs(matrxe.shift[v]);
    if (shift > kShiftFloor && shift > kShiftPerEsd * matrxe.esdv[v]) status = 0;
  }
}

std::vector<double> inverse_rows(const Records& rec, int nvar) {
  std::vector<double> rows;
  rows.reserve(static_cast<std::size_t>(nvar) * static_cast<std::size_t>(nvar));
  for (int i = 1; i <= nvar; ++i)
    for (int j = 1; j <= nvar; ++j) rows.push_back(rec.matrxf.amat[std::min(i, j)][std::max(i, j)]);
  return rows;
}

}  // namespace vesk
