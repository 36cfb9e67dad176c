// MATRIX: the normal equations and agreement factors against a direct double-precision
// computation from the same point values, and the edge cases of the sums.
#include "lsq/normal_equations.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lsq/mini_model.hpp"
#include "state/parameter_positions.hpp"
#include "state/records.hpp"
#include "support/test_context.hpp"

namespace vesk {
namespace {

struct Factors {
  int Npar = -1;
  float Rp = -1, Rwp = -1, Rp2 = -1, Re = -1, GOF = -1;
};

Factors run_matrix(Records& rec, int status, int nvar) {
  Factors f;
  MATRIX(rec, status, nvar, f.Npar, f.Rp, f.Rwp, f.Rp2, f.Re, f.GOF);
  return f;
}

// The first nvar of 32 variables spread over background, position, width, shape, scale and
// texture rows, so that the triangle spans one to four vector widths of eight. t1 ... t3,
// whose rows are zero without a shift function, end none of the counts tested.
void select_variables(Records& rec, int nvar) {
  auto& psele = rec.psele;
  std::vector<int> positions;
  for (int m = 1; m <= 6; ++m) positions.push_back(pos_bj(m));
  positions.push_back(pos_tj(1));
  positions.push_back(kPosE);
  positions.push_back(pos_cell(1, 1));
  for (int m = 2; m <= 4; ++m) positions.push_back(pos_tj(m));
  for (int m = 1; m <= 6; ++m) positions.push_back(pos_fwhm(1, m));
  for (int m = 1; m <= 4; ++m) positions.push_back(pos_aem(2, m));
  for (int pos : {pos_scale(1), pos_scale(2), pos_oatm(1), pos_xtex(1, 1), pos_xtex(1, 2)})
    positions.push_back(pos);
  for (int m = 1; m <= 3; ++m) positions.push_back(pos_fwhm(2, m));
  positions.push_back(pos_oatm(2));
  positions.push_back(pos_aem(1, 1));
  psele.nprof = 1;
  for (int v = 1; v <= nvar; ++v) psele.ipar[positions[static_cast<size_t>(v - 1)]] = v;
}

// Points of no intensity in between, and a point count that does not fill the last block.
void check_pass(Records& rec, int nvar) {
  auto& yidata = rec.yidata;
  auto& yxdata = rec.yxdata;
  auto& matrxf = rec.matrxf;
  testing::MiniModel model(1, 2);
  yidata.yo[17] = 0.0f;
  yidata.yo[300] = -2.0f;
  select_variables(rec, nvar);
  model.evaluate();
  const auto pts = model.run(nvar);  // the same pass, point by point

  double a[N_V][N_V] = {}, b[N_V] = {};
  double S1 = 0, S2 = 0, S3 = 0, S4 = 0, S5 = 0;
  int Npar = 0;
  for (int n = yxdata.ipa; n <= yxdata.ipb; ++n) {
    const auto& p = pts[n];
    if (p.Yo <= 0.0f) continue;
    const double yo = p.Yo, yc = p.Yc, yb = p.Yb, w = 1.0 / yo;
    S1 += std::fabs(yo - yc);
    S2 += w * (yo - yc) * (yo - yc);
    S3 += yo;
    S4 += w * yo * yo;
    if ((p.Yc - p.Yb) - 0.0001f > 0.0f) S5 += yo - yb, ++Npar;
    for (int j = 1; j <= nvar; ++j) {
      b[j] += w * double(p.D[j]) * (yo - yc);
      for (int l = j; l <= nvar; ++l) a[j][l] += w * double(p.D[j]) * double(p.D[l]);
    }
  }
  const double NP = 601 - nvar, Yscale = yxdata.Yscale;

  model.evaluate();
  const Factors f = run_matrix(rec, 0, nvar);
  EXPECT_EQ(f.Npar, Npar);
  EXPECT_NEAR(f.Rp, S1 / S3, 1e-5 * S1 / S3);
  EXPECT_NEAR(f.Rwp, std::sqrt(S2 / S4), 1e-5 * std::sqrt(S2 / S4));
  EXPECT_NEAR(f.Rp2, S1 / S5, 1e-5 * S1 / S5);
  EXPECT_NEAR(f.Re, std::sqrt(NP / (S4 * Yscale)), 1e-5 * std::sqrt(NP / (S4 * Yscale)));
  EXPECT_NEAR(f.GOF, std::sqrt(Yscale * S2 / NP), 1e-5 * std::sqrt(Yscale * S2 / NP));
  EXPECT_NEAR(matrxf.sigfac, std::sqrt(S2 / NP), 1e-5 * std::sqrt(S2 / NP));
  for (int j = 1; j <= nvar; ++j) {
    EXPECT_NEAR(matrxf.bvec[j], b[j], 1e-9 * std::fabs(b[j]) + 1e-12) << j;
    for (int l = j; l <= nvar; ++l) EXPECT_NEAR(matrxf.amat[j][l], a[j][l], 1e-9 * std::fabs(a[j][l])) << j << l;
  }
}

TEST(Matrix, NormalEquationsAndFactorsMatchTheFormulas) {
  auto& ctx = test_context();
  // Counts inside a vector width and on its edges: a tile that stops one column short of
  // a full width is seen only there.
  for (int nvar : {1, 8, 9, 16, 27, 32}) {
    SCOPED_TRACE(nvar);
    check_pass(ctx, nvar);
  }
}

// Outside a refining cycle the normal equations are left alone; the factors are the same.
TEST(Matrix, NoRefinementLeavesTheNormalEquations) {
  auto& ctx = test_context();
  auto& matrxf = ctx.rec.matrxf;
  testing::MiniModel model(0, 2);
  select_variables(ctx, 9);
  model.evaluate();
  const Factors refining = run_matrix(ctx, 0, 9);
  const double sigfac = matrxf.sigfac;
  for (int j = 1; j <= kMaxVariables; ++j) {
    matrxf.bvec[j] = 7.0;
    for (int l = 1; l <= kMaxVariables; ++l) matrxf.amat[j][l] = 7.0;
  }
  model.evaluate();
  const Factors final_pass = run_matrix(ctx, 1, 9);
  for (int j = 1; j <= kMaxVariables; ++j) {
    ASSERT_EQ(matrxf.bvec[j], 7.0);
    for (int l = 1; l <= kMaxVariables; ++l) ASSERT_EQ(matrxf.amat[j][l], 7.0);
  }
  EXPECT_EQ(final_pass.Npar, refining.Npar);
  EXPECT_EQ(final_pass.Rwp, refining.Rwp);
  EXPECT_EQ(final_pass.GOF, refining.GOF);
  EXPECT_EQ(matrxf.sigfac, sigfac);
}

// Three points, two with a reflection on top: N - P and the counted points.
struct Tiny {
  Tiny(float peak, float background) {
    auto& ctx = test_context();
    auto& modelp = ctx.rec.modelp;
    auto& yidata = ctx.rec.yidata;
    auto& yxdata = ctx.rec.yxdata;
    auto& reflec = ctx.rec.reflec;
    auto& tthxs = ctx.rec.tthxs;
    auto& cons = ctx.rec.cons;
    reset_state(ctx);
    modelp.ncom = 1;
    modelp.nsod = 1;
    yxdata.ipa = 1;
    yxdata.ipb = 3;
    yxdata.step = 1.0f;
    yxdata.tthl = 30.0f;
    yxdata.tthh = 32.0f;
    yxdata.Yscale = 4.0f;
    const float yo[4] = {0, 2.0f, 3.0f, 4.0f};
    for (int n = 1; n <= 3; ++n) yidata.tth[n] = 29.0f + static_cast<float>(n), yidata.yo[n] = yo[n];
    bj(ctx, 1) = background;
    reflec.nref = reflec.nrxa = reflec.nrxb = 1;
    reflec.icmp[1] = 1;
    reflec.rical[1] = peak;
    tthxs.tthx[1][1] = 31.0f;
    cons.prfc[1][2][1] = cons.prfc[1][2][2] = 1.0f;  // a flat Lorentz term: peak at every point
    cons.ipfa[1][1] = 2;
    cons.ipfb[1][1] = 3;
  }
};

TEST(Matrix, PeakPartOfExactlyOneTenThousandthIsNotCounted) {
  auto& ctx = test_context();
  Tiny t(0.0001f, 0.0f);
  EXPECT_EQ(run_matrix(ctx, 1, 0).Npar, 0);
  Tiny u(0.00011f, 0.0f);
  const Factors f = run_matrix(ctx, 1, 0);
  EXPECT_EQ(f.Npar, 2);
  EXPECT_FLOAT_EQ(f.Rp2, (2.0f + (3.0f - 0.00011f) + (4.0f - 0.00011f)) / (3.0f + 4.0f));
}

TEST(Matrix, NoReflectionAnywhereGivesZeroRp2) {
  auto& ctx = test_context();
  auto& matrxf = ctx.rec.matrxf;
  Tiny t(0.0f, 1.0f);
  const Factors f = run_matrix(ctx, 1, 0);
  EXPECT_EQ(f.Npar, 0);
  EXPECT_EQ(f.Rp2, 0.0f);
  // nvar = 0: N - P is the number of points; every residual is yo - 1.
  const float S2 = 1.0f / 2.0f + 4.0f / 3.0f + 9.0f / 4.0f;
  EXPECT_FLOAT_EQ(f.GOF, std::sqrt(4.0f * S2 / 3.0f));
  EXPECT_FLOAT_EQ(static_cast<float>(matrxf.sigfac), std::sqrt(S2 / 3.0f));
}

// More variables than points, or no point with intensity: the undefined ratios are 0.
TEST(Matrix, UndefinedRatiosAreZeroNotNonNumbers) {
  auto& ctx = test_context();
  auto& yidata = ctx.rec.yidata;
  auto& matrxf = ctx.rec.matrxf;
  Tiny t(1.0f, 1.0f);
  const Factors f = run_matrix(ctx, 1, 5);
  EXPECT_GT(f.Rwp, 0.0f);
  EXPECT_EQ(f.Re, 0.0f);
  EXPECT_EQ(f.GOF, 0.0f);
  EXPECT_EQ(matrxf.sigfac, 0.0);
  EXPECT_EQ(run_matrix(ctx, 1, 3).GOF, 0.0f);  // N - P = 0 exactly

  for (int n = 1; n <= 3; ++n) yidata.yo[n] = 0.0f;
  const Factors empty = run_matrix(ctx, 0, 0);
  for (float x : {empty.Rp, empty.Rwp, empty.Rp2, empty.Re, empty.GOF}) EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(empty.Npar, 0);
}

}  // namespace
}  // namespace vesk
