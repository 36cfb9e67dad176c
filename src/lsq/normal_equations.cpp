// MATRIX: the pass over the points, the agreement factors Rp, Rwp, Rp", Re, GOF and sigfac,
// and the upper triangle of the normal equations, built a few points at a time.
#include "lsq/normal_equations.hpp"

#include <algorithm>
#include <cmath>

#include "lsq/profile_function.hpp"
#include "state/records.hpp"

// The rank-k update of the normal matrix is the bulk of a cycle at large sizes: on x86-64
// with GCC it is compiled for the vector widths of the machine and chosen at load time.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define VESK_VECTOR_KERNEL                                    \
  __attribute__((optimize("O3", "vect-cost-model=dynamic"), \
                 target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define VESK_VECTOR_KERNEL
#endif

namespace vesk {

namespace {

constexpr int kBlock = 8;                 // points gathered before one update of the triangle
constexpr int kRow = kMaxVariables + 2;   // row length of the gathered derivatives

// Weighted derivatives of up to kBlock points, in double precision. Unused points of a
// block have zero weight, so they add exact zeros.
struct PointBlock {
  double wd[kBlock][kRow];  // w D(j), w = 1/Yo
  double d[kBlock][kRow];   // D(l)
  double r[kBlock];         // Yo - Yc
  int count;
};

// amat(j, l) += sum over the block of w D(j) D(l) for j <= l, and bvec(j) += w D(j) (Yo - Yc).
// Each element is read once and takes the points in their order, every sum in double.
VESK_VECTOR_KERNEL
void add_block(const PointBlock& block, int nvar) {
  const double(*__restrict d)[kRow] = block.d;
  for (int j = 1; j <= nvar; ++j) {
    double t[kBlock];
    for (int p = 0; p < kBlock; ++p) t[p] = block.wd[p][j];
    double b = matrxf.bvec[j];
    for (int p = 0; p < kBlock; ++p) b += t[p] * block.r[p];
    matrxf.bvec[j] = b;
    double* __restrict row = matrxf.amat[j];
    for (int l = j; l <= nvar; ++l) {
      double s = row[l];
      s += t[0] * d[0][l];
      s += t[1] * d[1][l];
      s += t[2] * d[2][l];
      s += t[3] * d[3][l];
      s += t[4] * d[4][l];
      s += t[5] * d[5][l];
      s += t[6] * d[6][l];
      s += t[7] * d[7][l];
      row[l] = s;
    }
  }
}
static_assert(kBlock == 8, "add_block spells out eight points");

void flush(PointBlock& block, int nvar) {
  if (block.count == 0) return;
  for (int p = block.count; p < kBlock; ++p) {
    std::fill(block.wd[p], block.wd[p] + kRow, 0.0);
    block.r[p] = 0.0;
  }
  add_block(block, nvar);
  block.count = 0;
}

}  // namespace

void MATRIX(int status, int nvar, int& Npar, float& Rp, float& Rwp, float& Rp2, float& Re,
            float& GOF) {
  nvar = std::clamp(nvar, 0, kMaxVariables);
  const bool build = status == 0;
  if (build) {
    for (int j = 1; j <= nvar; ++j) {
      std::fill(matrxf.amat[j] + 1, matrxf.amat[j] + nvar + 1, 0.0);
      matrxf.bvec[j] = 0.0;
    }
  }

  float S1 = 0.0f;  // sum |Yo - Yc|
  float S2 = 0.0f;  // sum w (Yo - Yc)^2
  float S3 = 0.0f;  // sum Yo
  float S4 = 0.0f;  // sum w Yo^2
  float S5 = 0.0f;  // sum Yo - Yb where the reflections contribute
  Npar = 0;
  int kcur = 1;
  float D[N_V];
  PointBlock block{};

  for (int n = yxdata.ipa; n <= yxdata.ipb; ++n) {
    std::fill(D + 1, D + nvar + 1, 0.0f);
    float Yo = 0.0f, Yc = 0.0f, Yb = 0.0f;
    YCALC(kcur, status, nvar, n, Yo, Yc, Yb, D);
    if (Yo <= 0.0f) continue;
    const float w = 1.0f / Yo;
    const float diff = Yo - Yc;
    S1 += std::fabs(diff);
    S2 += w * (diff * diff);
    S3 += Yo;
    S4 += w * (Yo * Yo);
    if ((Yc - Yb) - 0.0001f > 0.0f) {
      S5 += Yo - Yb;
      ++Npar;
    }
    if (build) {
      // The weight and the residual enter the normal equations in double precision.
      const int p = block.count++;
      const double wd = 1.0 / static_cast<double>(Yo);
      for (int j = 1; j <= nvar; ++j) {
        block.d[p][j] = static_cast<double>(D[j]);
        block.wd[p][j] = wd * static_cast<double>(D[j]);
      }
      block.r[p] = static_cast<double>(Yo) - static_cast<double>(Yc);
      if (block.count == kBlock) flush(block, nvar);
    }
  }
  if (build) flush(block, nvar);

  const float n_minus_p = static_cast<float>((yxdata.ipb - yxdata.ipa + 1) - nvar);
  const float yscale = yxdata.Yscale;
  Rp = S3 > 0.0f ? S1 / S3 : 0.0f;
  Rwp = S4 > 0.0f ? std::sqrt(S2 / S4) : 0.0f;
  Rp2 = S5 != 0.0f ? S1 / S5 : 0.0f;
  Re = n_minus_p > 0.0f && S4 * yscale > 0.0f ? std::sqrt(n_minus_p / (S4 * yscale)) : 0.0f;
  GOF = n_minus_p > 0.0f ? std::sqrt(std::max(yscale * S2, 0.0f) / n_minus_p) : 0.0f;
  matrxf.sigfac =
      n_minus_p > 0.0f ? std::sqrt(static_cast<double>(S2) / static_cast<double>(n_minus_p)) : 0.0;
}

}  // namespace vesk
