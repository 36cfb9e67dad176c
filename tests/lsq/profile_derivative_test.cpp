// Every derivative row of the profile function against central differences of yc, on the
// two-component pattern of mini_model.hpp, for both profile functions and both lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lsq/mini_model.hpp"
#include "lsq/profile_function.hpp"
#include "state/parameter_positions.hpp"
#include "state/records.hpp"
#include "support/test_context.hpp"

namespace vesk {
namespace {

using testing::MiniModel;

// A parameter moved by a difference step: the values it stands for, each with its sign.
using Targets = std::vector<std::pair<float*, float>>;

struct Row {
  std::string name;
  std::function<void()> select;  // sets the model switches and the variable numbers
  std::vector<std::pair<std::function<Targets()>, float>> variables;  // per variable: targets, step
};

float* P(Records& rec, int pos) {
  auto& parame = rec.parame;
  return &parame.par[pos]; }
float* atom(Records& rec, int a, int q) {
  auto& stpara = rec.stpara;
  return &stpara.apar[1][a][q]; }

// Largest |analytic - difference| over the pattern, relative to the largest |difference|.
struct Comparison {
  double error;
  double scale;
};

// Five-point central differences: truncation of order h^4, so steps can be large enough
// for the single-precision rounding of yc and of the peak positions to stay small. The split
// profile has a kink in its curvature at the peak, so points that a moving peak passes
// over during the steps are left out of the comparison.
Comparison compare(Records& rec, MiniModel& model, int v, int nvar, const Targets& targets, float h) {
  auto& modelp = rec.modelp;
  auto& yidata = rec.yidata;
  auto& yxdata = rec.yxdata;
  auto& reflec = rec.reflec;
  auto& tthxs = rec.tthxs;
  model.evaluate();
  const auto d = model.run(nvar);
  std::vector<float> saved;
  for (auto& [value, sign] : targets) saved.push_back(*value);
  std::vector<float> lo(N_I * 3, 1e9f), hi(N_I * 3, -1e9f);
  auto shifted = [&](float by) {
    for (size_t t = 0; t < targets.size(); ++t) *targets[t].first = saved[t] + targets[t].second * by;
    std::vector<float> yc = model.pattern();
    for (int i = 1; i <= reflec.nref; ++i)
      for (int j = 1; j <= modelp.nsod; ++j) {
        lo[i * 3 + j] = std::min(lo[i * 3 + j], tthxs.tthx[i][j]);
        hi[i * 3 + j] = std::max(hi[i * 3 + j], tthxs.tthx[i][j]);
      }
    return yc;
  };
  const std::vector<float> up = shifted(h), down = shifted(-h);
  const std::vector<float> up2 = shifted(2 * h), down2 = shifted(-2 * h);
  for (size_t t = 0; t < targets.size(); ++t) *targets[t].first = saved[t];
  model.evaluate();
  Comparison cmp{0.0, 0.0};
  for (int n = yxdata.ipa; n <= yxdata.ipb; ++n) {
    bool passed_over = false;
    for (int i = 1; i <= reflec.nref; ++i)
      for (int j = 1; j <= modelp.nsod; ++j)
        if (hi[i * 3 + j] > lo[i * 3 + j] && yidata.tth[n] >= lo[i * 3 + j] && yidata.tth[n] <= hi[i * 3 + j])
          passed_over = true;
    if (passed_over) continue;
    const size_t k = static_cast<size_t>(n - 1);
    const double fd = (8.0 * (double(up[k]) - double(down[k])) - (double(up2[k]) - double(down2[k]))) /
                      (12.0 * double(h));
    cmp.error = std::max(cmp.error, std::fabs(double(d[n].D[v]) - fd));
    cmp.scale = std::max(cmp.scale, std::fabs(fd));
  }
  return cmp;
}

std::vector<Row> rows(Records& rec) {
  auto& modelp = rec.modelp;
  auto& stpara = rec.stpara;
  auto& psele = rec.psele;
  std::vector<Row> r;
  auto single = [&](std::string name, std::function<void()> select, std::function<Targets()> t,
                    float h) { r.push_back({std::move(name), std::move(select), {{std::move(t), h}}}); };
  auto one = [&](int pos) { return [&, pos] { psele.ipar[pos] = 1; }; };
  auto at = [&](int pos) { return [&, pos] { return Targets{{P(rec, pos), 1.0f}}; }; };

  for (int m = 1; m <= 6; ++m)
    single("b" + std::to_string(m - 1), one(pos_bj(m)), at(pos_bj(m)), 0.5f);
  single("t0", one(pos_tj(1)), at(pos_tj(1)), 0x1p-8f);
  const float t_steps[5][4] = {{}, {}, {0, 0x1p-8f, 0x1p-7f, 0x1p-6f},
                               {0, 0x1p-13f, 0x1p-18f, 0x1p-23f}, {0, 0x1p-6f, 0x1p-4f, 0x1p-3f}};
  for (int nspc = 2; nspc <= 4; ++nspc)
    for (int m = 2; m <= 4; ++m)
      single("t" + std::to_string(m - 1) + " nspc " + std::to_string(nspc),
             [&, nspc, m] {
               modelp.nspc = nspc;
               if (nspc == 3) tj(rec, 2) = 1e-4f, tj(rec, 3) = 1e-6f, tj(rec, 4) = 1e-8f;
               psele.ipar[pos_tj(m)] = 1;
             },
             at(pos_tj(m)), t_steps[nspc][m - 1]);
  single("E", one(kPosE), at(kPosE), 0x1p-5f);
  single("cubic a", one(pos_cell(1, 1)), at(pos_cell(1, 1)), 0x1p-10f);
  r.push_back({"tetragonal a, c", one(pos_cell(2, 1)),
               {{at(pos_cell(2, 1)), 0x1p-10f}, {at(pos_cell(2, 3)), 0x1p-10f}}});
  const char* fw[7] = {"", "U", "V", "W", "a0", "a1", "a2"};
  const float fw_steps[7] = {0, 0x1p-7f, 0x1p-9f, 0x1p-10f, 0x1p-6f, 0x1p-7f, 0x1p-9f};
  // The width, asymmetry and shape families of each component, so that every peak has each
  // of them varied: a row wrong on one component's peaks (the asymmetry's high-side term with
  // its sign flipped there) shows.
  for (int c = 1; c <= 2; ++c)
    for (int m = 1; m <= 6; ++m)
      single(fw[m] + std::string(" of component ") + std::to_string(c), one(pos_fwhm(c, m)), at(pos_fwhm(c, m)),
             fw_steps[m]);
  single("U of both components", [&] { psele.ipar[pos_fwhm(1, 1)] = psele.ipar[pos_fwhm(2, 1)] = 1; },
         [&] { return Targets{{P(rec, pos_fwhm(1, 1)), 1.0f}, {P(rec, pos_fwhm(2, 1)), 1.0f}}; }, 0x1p-7f);
  const char* em[5] = {"", "eL0", "eL1", "eH0", "eH1"};
  for (int c = 1; c <= 2; ++c)
    for (int m = 1; m <= 4; ++m)
      single(em[m] + std::string(" of component ") + std::to_string(c), one(pos_aem(c, m)), at(pos_aem(c, m)),
             m % 2 ? 0x1p-5f : 0x1p-10f);
  single("eH0 tied to eL0", [&] { psele.ipar[pos_aem(2, 1)] = psele.ipar[pos_aem(2, 3)] = 1; },
         [&] { return Targets{{P(rec, pos_aem(2, 1)), 1.0f}, {P(rec, pos_aem(2, 3)), 1.0f}}; }, 0x1p-6f);
  single("scale 1", one(pos_scale(1)), at(pos_scale(1)), 0.125f);
  single("scale 2", one(pos_scale(2)), at(pos_scale(2)), 0.125f);
  single("OATM", one(pos_oatm(1)), at(pos_oatm(1)), 0.25f);
  for (int m = 1; m <= 2; ++m)
    single("texture " + std::to_string(m), one(pos_xtex(1, m)), at(pos_xtex(1, m)), 0.125f);
  const char* aq[6] = {"", "occupancy", "x", "y", "z", "B"};
  for (int a = 1; a <= 2; ++a)
    for (int q = 1; q <= 5; ++q)
      single("atom " + std::to_string(a) + " " + aq[q],
             [&, a, q] { stpara.natm[1] = 2, psele.iatp[1][a][q] = 1; },
             [&, a, q] { return Targets{{atom(rec, a, q), 1.0f}}; }, q == 1 ? 0x1p-5f : q == 5 ? 0.125f : 0x1p-9f);
  single("y = -x", [&] { psele.iatp[1][1][2] = psele.iatp[1][1][3] = 1, stpara.iy[1][1] = -2; },
         [&] { return Targets{{atom(rec, 1, 2), 1.0f}, {atom(rec, 1, 3), -1.0f}}; }, 0x1p-9f);
  single("z = -x", [&] { psele.iatp[1][1][2] = psele.iatp[1][1][4] = 1, stpara.iz[1][1] = -3; },
         [&] { return Targets{{atom(rec, 1, 2), 1.0f}, {atom(rec, 1, 4), -1.0f}}; }, 0x1p-9f);
  return r;
}

void check_rows(Records& rec, int nfnc, int nsod) {
  auto& psele = rec.psele;
  for (const Row& row : rows(rec)) {
    MiniModel model(nfnc, nsod);
    psele.nprof = 1;
    row.select();
    if (nsod == 1 && row.name.rfind("E", 0) == 0) continue;  // no ratio without a doublet
    const int nvar = static_cast<int>(row.variables.size());
    for (int v = 1; v <= nvar; ++v) {
      const Comparison cmp = compare(rec, model, v, nvar, row.variables[v - 1].first(), row.variables[v - 1].second);
      SCOPED_TRACE(row.name + " variable " + std::to_string(v) + " nfnc " + std::to_string(nfnc) +
                   " nsod " + std::to_string(nsod));
      if (std::getenv("VESK_SHOW"))  // the measured agreement of every row, on request
        std::printf("%-28s v%d nfnc %d nsod %d  relative %.2e\n", row.name.c_str(), v, nfnc, nsod,
                    cmp.error / cmp.scale);
      ASSERT_GT(cmp.scale, 0.0);
      EXPECT_LT(cmp.error, 3e-3 * cmp.scale) << "relative " << cmp.error / cmp.scale;
    }
  }
}

TEST(ProfileDerivatives, PseudoVoigtDoublet) {
  auto& ctx = test_context();
  check_rows(ctx, 0, 2);
}
TEST(ProfileDerivatives, PearsonDoublet) {
  auto& ctx = test_context();
  check_rows(ctx, 1, 2);
}
TEST(ProfileDerivatives, PseudoVoigtSingleLine) {
  auto& ctx = test_context();
  check_rows(ctx, 0, 1);
}
TEST(ProfileDerivatives, PearsonSingleLine) {
  auto& ctx = test_context();
  check_rows(ctx, 1, 1);
}

// eta = 0 (a pure Gaussian side) and eta = 1 (a pure Lorentzian side): the derivative still
// carries the part of the profile that is absent at that end.
TEST(ProfileDerivatives, ShapeAtPureGaussAndPureLorentz) {
  auto& ctx = test_context();
  auto& psele = ctx.rec.psele;
  for (float eta : {0.0f, 1.0f}) {
    MiniModel model(0, 2);
    aem(ctx, 2, 1) = eta, aem(ctx, 2, 2) = 0.0f;
    psele.nprof = 1;
    psele.ipar[pos_aem(2, 1)] = 1;
    const Comparison cmp = compare(ctx, model, 1, 1, {{P(ctx, pos_aem(2, 1)), 1.0f}}, 0x1p-6f);
    SCOPED_TRACE(eta);
    ASSERT_GT(cmp.scale, 0.0);
    EXPECT_LT(cmp.error, 3e-3 * cmp.scale);
  }
}

// At E = 0 the doublet's second line has no intensity yet, but the derivative is that of
// its onset; below 0 the ratio takes no part. One-sided differences with Richardson's step.
TEST(ProfileDerivatives, IntensityRatioAtZeroAndBelow) {
  auto& ctx = test_context();
  auto& yxdata = ctx.rec.yxdata;
  auto& psele = ctx.rec.psele;
  for (int nfnc : {0, 1}) {
    MiniModel model(nfnc, 2);
    E_ratio(ctx) = 0.0f;
    psele.nprof = 1;
    psele.ipar[kPosE] = 1;
    model.evaluate();
    const auto d = model.run(1);
    const std::vector<float> y0 = model.pattern();
    const float h = 0x1p-8f;
    E_ratio(ctx) = h;
    const std::vector<float> y1 = model.pattern();
    E_ratio(ctx) = 2 * h;
    const std::vector<float> y2 = model.pattern();
    double error = 0.0, scale = 0.0;
    for (int n = yxdata.ipa; n <= yxdata.ipb; ++n) {
      const size_t k = static_cast<size_t>(n - 1);
      const double f0 = y0[k], f1 = y1[k], f2 = y2[k], step = h;
      const double fd = (4.0 * (f1 - f0) / step - (f2 - f0) / (2.0 * step)) / 3.0;
      error = std::max(error, std::fabs(double(d[n].D[1]) - fd));
      scale = std::max(scale, std::fabs(fd));
    }
    EXPECT_GT(scale, 0.0);
    EXPECT_LT(error, 3e-3 * scale) << nfnc;

    for (float below : {-0.5f, -1.0f, -3.0f}) {
      E_ratio(ctx) = below;
      EXPECT_EQ(model.pattern(), y0) << below;
      for (const auto& point : model.run(1)) {
        if (point.D.empty()) continue;
        ASSERT_EQ(point.D[1], 0.0f);
      }
    }
  }
}

// A texture factor far from 1: the texture row is relative to the factor itself.
TEST(ProfileDerivatives, TextureFarFromUnity) {
  auto& ctx = test_context();
  auto& psele = ctx.rec.psele;
  MiniModel model(0, 2);
  xtex(ctx, 1, 1) = 1.5f;  // pof 1.6 and 0.25
  psele.nprof = 1;
  psele.ipar[pos_xtex(1, 1)] = 1;
  const Comparison cmp = compare(ctx, model, 1, 1, {{P(ctx, pos_xtex(1, 1)), 1.0f}}, 0.125f);
  ASSERT_GT(cmp.scale, 0.0);
  EXPECT_LT(cmp.error, 3e-3 * cmp.scale);
}

// Terms the shift function does not use have no effect on the pattern, and get a zero column.
TEST(ProfileDerivatives, ShiftTermsOutsideTheFunctionHaveNoDerivative) {
  auto& ctx = test_context();
  auto& modelp = ctx.rec.modelp;
  auto& yxdata = ctx.rec.yxdata;
  auto& psele = ctx.rec.psele;
  struct Case { int nspc, ntmx, term; };
  for (const Case& c : {Case{0, 1, 1}, Case{1, 4, 2}, Case{5, 4, 4}, Case{3, 2, 3}, Case{4, 3, 4}}) {
    MiniModel model(0, 2);
    modelp.nspc = c.nspc, modelp.ntmx = c.ntmx;
    psele.nprof = 1;
    psele.ipar[pos_tj(c.term)] = 1;
    model.evaluate();
    const auto d = model.run(1);
    for (int n = yxdata.ipa; n <= yxdata.ipb; ++n) ASSERT_EQ(d[n].D[1], 0.0f) << c.nspc << " " << c.term;
  }
}

// With only background terms among the variables the profile rows are skipped, but the
// scale row is still formed; with status != 0 nothing is formed at all.
TEST(ProfileDerivatives, ScaleRowWithoutProfileRowsAndNoRowsOutsideRefinement) {
  auto& ctx = test_context();
  auto& yxdata = ctx.rec.yxdata;
  auto& psele = ctx.rec.psele;
  MiniModel model(0, 2);
  psele.nprof = 0;
  psele.ipar[pos_scale(1)] = 1;
  psele.ipar[pos_fwhm(1, 1)] = 2;
  psele.ipar[pos_bj(1)] = 3;
  const Comparison cmp = compare(ctx, model, 1, 3, {{P(ctx, pos_scale(1)), 1.0f}}, 0.125f);
  EXPECT_LT(cmp.error, 3e-3 * cmp.scale);
  auto d = model.run(3);
  for (int n = yxdata.ipa; n <= yxdata.ipb; ++n) {
    ASSERT_EQ(d[n].D[2], 0.0f);
    ASSERT_EQ(d[n].D[3], 1.0f);
  }
  d = model.run(3, 1);
  for (int n = yxdata.ipa; n <= yxdata.ipb; ++n)
    for (int v = 1; v <= 3; ++v) ASSERT_EQ(d[n].D[v], 0.0f);
}

}  // namespace
}  // namespace vesk
