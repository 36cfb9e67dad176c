// The derivative rows of the profile function against central differences of yc through the
// whole model: reciprocal cells and ordering, |F| and its derivatives, texture, intensities,
// positions, widths and the profile set-up, for both profile functions, both lines and
// several crystal systems.
//
// Rows that the profile function forms from the position alone (cell) or from |F|^2 alone
// (occupancy) leave out how the intensity moves with the cell volume, the Lorentz factor and
// the formula weight; they are held to the size of that omission, measured here, and not to
// the tolerance of the exact rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "diffraction/peak_geometry.hpp"
#include "diffraction/preferred_orientation.hpp"
#include "diffraction/profile_coefficients.hpp"
#include "diffraction/reflection_evaluation.hpp"
#include "diffraction/structure_factor.hpp"
#include "lsq/matrix_inversion.hpp"
#include "lsq/normal_equations.hpp"
#include "lsq/parameter_shifts.hpp"
#include "lsq/profile_function.hpp"
#include "lsq/reflection_order.hpp"
#include "lsq/variable_indexing.hpp"
#include "state/parameter_positions.hpp"
#include "state/records.hpp"
#include "support/private_dir.hpp"
#include "support/test_context.hpp"

namespace vesk {
namespace {

struct System {
  const char* name;
  int laue;
  float a, b, c, alpha, beta, gamma;
  std::vector<std::vector<int>> cell_groups;  // cell entries moved by each cell variable
};

const System kSystems[] = {
    {"triclinic", 1, 5.1f, 5.6f, 6.3f, 82.0f, 97.0f, 105.0f, {{1}, {2}, {3}, {4}, {5}, {6}}},
    {"monoclinic", 3, 5.1f, 5.6f, 6.3f, 90.0f, 97.0f, 90.0f, {{1}, {2}, {3}, {5}}},
    {"orthorhombic", 4, 5.1f, 5.6f, 6.3f, 90.0f, 90.0f, 90.0f, {{1}, {2}, {3}}},
    {"tetragonal", 5, 5.1f, 5.1f, 6.3f, 90.0f, 90.0f, 90.0f, {{1, 2}, {3}}},
    {"hexagonal", 7, 5.1f, 5.1f, 6.3f, 90.0f, 90.0f, 120.0f, {{1, 2}, {3}}},
    {"rhombohedral", 10, 5.3f, 5.3f, 5.3f, 80.0f, 80.0f, 80.0f, {{1, 2, 3}, {4, 5, 6}}},
    {"cubic", 14, 5.3f, 5.3f, 5.3f, 90.0f, 90.0f, 90.0f, {{1, 2, 3}}},
};

constexpr double kLow = 20.0, kHigh = 45.0;

// Component 1 of the given system with two atoms in P1 and a March-Dollase texture;
// component 2 cubic with one atom. Both lines of Cu K-alpha, 20 ... 45 deg.
void whole_model(Context& ctx, const System& sys, int nfnc) {
  auto& modelp = ctx.rec.modelp;
  auto& yidata = ctx.rec.yidata;
  auto& yxdata = ctx.rec.yxdata;
  auto& reflec = ctx.rec.reflec;
  auto& rcell = ctx.rec.rcell;
  auto& stpara = ctx.rec.stpara;
  auto& scatft = ctx.rec.scatft;
  auto& outd = ctx.rec.outd;
  auto& dmpfct = ctx.rec.dmpfct;
  reset_state(ctx);
  reset_reflection_notes(ctx);
  reset_structure_factor_notes(ctx);
  reset_preferred_orientation_notes(ctx);
  reset_peak_geometry_notes(ctx);
  reset_profile_notes(ctx);
  modelp.ncom = 2;
  modelp.nsod = 2;
  modelp.nfnc = nfnc;
  modelp.nspc = 2;
  modelp.laue[1] = sys.laue;
  modelp.laue[2] = 14;
  yxdata.lambda1 = 1.5406f;
  yxdata.lambda2 = 1.5444f;
  yxdata.tthl = static_cast<float>(kLow);
  yxdata.tthh = static_cast<float>(kHigh);
  yxdata.step = 0.02f;
  yxdata.ipa = 1;
  yxdata.ipb = 1251;
  yxdata.Yscale = 100.0f;
  dmpfct.ylim = 1e-9f;  // windows as wide as the range: no window edge moves under a step
  for (int n = 1; n <= 1251; ++n) {
    yidata.tth[n] = static_cast<float>(kLow) + 0.02f * static_cast<float>(n - 1);
    yidata.yo[n] = 1.0f;
  }
  const float b[7] = {0, 3.0f, 0.5f, -0.2f, 0.1f, 0.0f, 0.0f};
  for (int m = 1; m <= 6; ++m) bj(ctx, m) = b[m];
  tj(ctx, 1) = 0.01f, tj(ctx, 2) = 0.004f, tj(ctx, 3) = -0.003f, tj(ctx, 4) = 0.002f;
  E_ratio(ctx) = 0.5f;
  const float cell1[6] = {sys.a, sys.b, sys.c, sys.alpha, sys.beta, sys.gamma};
  for (int m = 1; m <= 6; ++m) cell(ctx, 1, m) = cell1[m - 1];
  for (int m = 1; m <= 3; ++m) cell(ctx, 2, m) = 4.6f, cell(ctx, 2, m + 3) = 90.0f;
  for (int c = 1; c <= 2; ++c) {
    fwhm(ctx, c, 1) = 0.01f, fwhm(ctx, c, 2) = -0.005f, fwhm(ctx, c, 3) = 0.01f;
    fwhm(ctx, c, 4) = 1.1f, fwhm(ctx, c, 5) = 0.05f, fwhm(ctx, c, 6) = 0.02f;
    if (nfnc == 0)
      aem(ctx, c, 1) = 0.4f, aem(ctx, c, 2) = 0.005f, aem(ctx, c, 3) = 0.5f, aem(ctx, c, 4) = 0.003f;
    else
      aem(ctx, c, 1) = 0.5f, aem(ctx, c, 2) = 0.002f, aem(ctx, c, 3) = 0.45f, aem(ctx, c, 4) = 0.003f;
    scale(ctx, c) = c == 1 ? 1.0f : 0.5f;
    oatm(ctx, c) = 0.5f;
  }
  stpara.npof[1] = 5;
  stpara.nxtp[1] = 1;
  stpara.pohkl[1][3] = 1;
  xtex(ctx, 1, 1) = 1.2f;

  scatft.ntyp = 2;
  for (int r = 1; r <= kScatPoints; ++r) {
    const float s = 0.05f * static_cast<float>(r - 1);
    scatft.ftab[1][r] = 14.0f * std::exp(-3.0f * s * s) + 2.0f;
    scatft.ftab[2][r] = 8.0f * std::exp(-5.0f * s * s) + 0.5f;
  }
  for (int c = 1; c <= 2; ++c) {
    outd.nsym[c] = 1;
    for (int m = 1; m <= 3; ++m) outd.rsym[c][1][m][m] = 1.0f;
  }
  stpara.natm[1] = 2;
  stpara.natm[2] = 1;
  const float atoms[3][6] = {{}, {0, 1.0f, 0.11f, 0.23f, 0.31f, 0.6f}, {0, 0.8f, 0.37f, 0.14f, 0.42f, 1.1f}};
  for (int j = 1; j <= 2; ++j) {
    stpara.asf[1][j] = j;
    stpara.ne[1][j] = 1;
    stpara.atwt[1][j] = j == 1 ? 28.0f : 16.0f;
    for (int q = 1; q <= 5; ++q) stpara.apar[1][j][q] = atoms[j][q];
  }
  stpara.asf[2][1] = 1;
  stpara.ne[2][1] = 1;
  stpara.atwt[2][1] = 40.0f;
  stpara.apar[2][1][1] = 1.0f;
  stpara.apar[2][1][5] = 0.4f;

  // Reflections of both components inside 22 ... 43 deg at the starting cells.
  ARRANGE(ctx);  // reciprocal cells for the selection below
  reflec.nref = 0;
  for (int c = 1; c <= 2; ++c)
    for (int h = 0; h <= 3; ++h)
      for (int k = -3; k <= 3; ++k)
        for (int l = -3; l <= 3; ++l) {
          if (h == 0 && (k < 0 || (k == 0 && l <= 0))) continue;  // one of each Friedel pair
          if (c == 2 && !(h >= k && k >= l && l >= 0)) continue;  // one of each cubic form
          const float* r = rcell.rcell[c];
          const float H = static_cast<float>(h) * r[1], K = static_cast<float>(k) * r[2],
                      L = static_cast<float>(l) * r[3];
          const float ds = std::sqrt(H * H + K * K + L * L + K * L * r[4] + L * H * r[5] + H * K * r[6]);
          const double tth = 114.59156 * std::asin(1.5406 * double(ds) / 2);
          if (tth < 22.0 || tth > 43.0 || reflec.nref >= 40) continue;
          const int i = ++reflec.nref;
          reflec.icmp[i] = c;
          reflec.mf[i] = 2;
          reflec.hkl[i][1] = h, reflec.hkl[i][2] = k, reflec.hkl[i][3] = l;
        }
  ARRANGE(ctx);
}

// One evaluation of the pattern as a cycle makes it: the model, then the pass over the points.
std::vector<float> evaluate(Context& ctx, int nvar, std::vector<std::vector<float>>* derivatives) {
  auto& yxdata = ctx.rec.yxdata;
  ARRANGE(ctx);
  REFLEX(ctx, 2, 0, 1);
  prepare_profile_scan(ctx);
  std::vector<float> yc(yxdata.ipb + 1);
  if (derivatives) derivatives->assign(yxdata.ipb + 1, std::vector<float>(nvar + 1));
  int kcur = 1;
  for (int n = yxdata.ipa; n <= yxdata.ipb; ++n) {
    float Yo, Yc, Yb, D[N_V] = {};
    YCALC(ctx, kcur, 0, nvar, n, Yo, Yc, Yb, D);
    yc[n] = Yc;
    if (derivatives) std::copy(D, D + nvar + 1, (*derivatives)[n].begin());
  }
  return yc;
}

using Targets = std::vector<std::pair<float*, float>>;

// Analytic derivatives of every variable and the five-point difference of yc along the
// targets, at the points that count: points that a peak, or the 4-degree reach of a peak,
// passes over during the steps are left out (the curvature of the split profile jumps there).
struct Differences {
  std::vector<std::vector<float>> analytic;
  std::vector<double> fd;
  std::vector<bool> counts;
};

Differences differences(Context& ctx, int nvar, const Targets& targets, float h) {
  auto& yidata = ctx.rec.yidata;
  auto& yxdata = ctx.rec.yxdata;
  auto& reflec = ctx.rec.reflec;
  auto& tthxs = ctx.rec.tthxs;
  Differences out;
  evaluate(ctx, nvar, &out.analytic);
  std::vector<float> saved;
  for (auto& t : targets) saved.push_back(*t.first);
  std::vector<std::pair<float, float>> moved;  // intervals swept by positions and reaches
  auto shifted = [&](float by) {
    for (size_t t = 0; t < targets.size(); ++t) *targets[t].first = saved[t] + targets[t].second * by;
    std::vector<float> yc = evaluate(ctx, nvar, nullptr);
    for (int i = reflec.nrxa; i <= reflec.nrxb; ++i) {
      const float marks[4] = {tthxs.tthx[i][1], tthxs.tthx[i][2], tthxs.tthx[i][1] - 4.0f,
                              tthxs.tthx[i][1] + 4.0f};
      for (int m = 0; m < 4; ++m) {
        const size_t slot = static_cast<size_t>((i - 1) * 4 + m);
        if (moved.size() <= slot) moved.resize(slot + 1, {1e9f, -1e9f});
        moved[slot].first = std::min(moved[slot].first, marks[m]);
        moved[slot].second = std::max(moved[slot].second, marks[m]);
      }
    }
    return yc;
  };
  const auto up = shifted(h), down = shifted(-h), up2 = shifted(2 * h), down2 = shifted(-2 * h);
  for (size_t t = 0; t < targets.size(); ++t) *targets[t].first = saved[t];
  evaluate(ctx, nvar, nullptr);
  out.fd.assign(yxdata.ipb + 1, 0.0);
  out.counts.assign(yxdata.ipb + 1, false);
  for (int n = yxdata.ipa; n <= yxdata.ipb; ++n) {
    const float x = yidata.tth[n];
    bool swept = false;
    for (auto& [lo, hi] : moved) swept = swept || (hi > lo && x >= lo - 0.001f && x <= hi + 0.001f);
    out.counts[n] = !swept;
    out.fd[n] = (8.0 * (double(up[n]) - double(down[n])) - (double(up2[n]) - double(down2[n]))) /
                (12.0 * double(h));
  }
  return out;
}

// Largest |expected - difference| over the points that count, relative to the largest
// difference.
double relative_error(Context& ctx, const Differences& d, const std::function<double(int)>& expected) {
  auto& yxdata = ctx.rec.yxdata;
  double error = 0.0, scale = 0.0;
  for (int n = yxdata.ipa; n <= yxdata.ipb; ++n) {
    if (!d.counts[n]) continue;
    error = std::max(error, std::fabs(expected(n) - d.fd[n]));
    scale = std::max(scale, std::fabs(d.fd[n]));
  }
  EXPECT_GT(scale, 0.0);
  return error / scale;
}

double relative_error(Context& ctx, int v, int nvar, const Targets& targets, float h) {
  const Differences d = differences(ctx, nvar, targets, h);
  return relative_error(ctx, d, [&](int n) { return double(d.analytic[n][v]); });
}

struct Row {
  std::string name;
  std::function<void()> select;
  std::function<Targets()> targets;
  float h;
  double tolerance;
};

float* P(Records& rec, int pos) {
  auto& parame = rec.parame;
  return &parame.par[pos]; }
float* A(Records& rec, int j, int q) {
  auto& stpara = rec.stpara;
  return &stpara.apar[1][j][q]; }

std::vector<Row> rows(Records& rec) {
  auto& stpara = rec.stpara;
  auto& psele = rec.psele;
  std::vector<Row> r;
  auto one = [&](int pos) { return [&, pos] { psele.ipar[pos] = 1; }; };
  auto at = [&](int pos) { return [&, pos] { return Targets{{P(rec, pos), 1.0f}}; }; };
  const double exact = 3e-3;
  r.push_back({"b1", one(pos_bj(2)), at(pos_bj(2)), 0.5f, exact});
  r.push_back({"t0", one(pos_tj(1)), at(pos_tj(1)), 0x1p-8f, exact});
  r.push_back({"t1", one(pos_tj(2)), at(pos_tj(2)), 0x1p-8f, exact});
  r.push_back({"t2", one(pos_tj(3)), at(pos_tj(3)), 0x1p-7f, exact});
  r.push_back({"t3", one(pos_tj(4)), at(pos_tj(4)), 0x1p-6f, exact});
  r.push_back({"E", one(kPosE), at(kPosE), 0x1p-5f, exact});
  const char* fw[7] = {"", "U", "V", "W", "a0", "a1", "a2"};
  const float fw_steps[7] = {0, 0x1p-7f, 0x1p-9f, 0x1p-10f, 0x1p-6f, 0x1p-7f, 0x1p-9f};
  const char* em[5] = {"", "eL0", "eL1", "eH0", "eH1"};
  // The width, asymmetry and shape families of both components: every peak has each varied.
  for (int c = 1; c <= 2; ++c) {
    const std::string of = " of component " + std::to_string(c);
    for (int m = 1; m <= 6; ++m) r.push_back({fw[m] + of, one(pos_fwhm(c, m)), at(pos_fwhm(c, m)), fw_steps[m], exact});
    for (int m = 1; m <= 4; ++m)
      r.push_back({em[m] + of, one(pos_aem(c, m)), at(pos_aem(c, m)), m % 2 ? 0x1p-6f : 0x1p-11f, exact});
  }
  r.push_back({"scale", one(pos_scale(1)), at(pos_scale(1)), 0.125f, exact});
  r.push_back({"OATM", one(pos_oatm(2)), at(pos_oatm(2)), 0.25f, exact});
  r.push_back({"texture", one(pos_xtex(1, 1)), at(pos_xtex(1, 1)), 0x1p-6f, exact});
  const char* aq[6] = {"", "occupancy", "x", "y", "z", "B"};
  for (int q = 2; q <= 5; ++q)
    r.push_back({std::string("atom ") + aq[q], [&, q] { psele.iatp[1][2][q] = 1; },
                 [&, q] { return Targets{{A(rec, 2, q), 1.0f}}; },
                 q == 5 ? 0.125f : 0x1p-9f, exact});
  // The occupancy row leaves out the formula weight in the intensity, a term proportional to
  // the scale column of the component, which the refined scale takes up; with an atom of no
  // weight the row is exact.
  r.push_back({"atom occupancy, no weight", [&] { psele.iatp[1][2][1] = 1, stpara.atwt[1][2] = 0.0f; },
               [&] { return Targets{{A(rec, 2, 1), 1.0f}}; }, 0x1p-5f, exact});
  r.push_back({"y = -x", [&] { psele.iatp[1][1][2] = psele.iatp[1][1][3] = 1, stpara.iy[1][1] = -2; },
               [&] { return Targets{{A(rec, 1, 2), 1.0f}, {A(rec, 1, 3), -1.0f}}; }, 0x1p-9f, exact});
  return r;
}

// With VESK_SHOW set in the environment, the measured agreement of every row is printed.
void show(const std::string& what, double rel) {
  if (std::getenv("VESK_SHOW")) std::printf("%-40s relative %.2e\n", what.c_str(), rel);
}

class WholeModel : public ::testing::TestWithParam<int> {};

TEST_P(WholeModel, EveryRowOfTheTable) {
  auto& ctx = test_context();
  auto& psele = ctx.rec.psele;
  const int nfnc = GetParam();
  testing::Console console;
  for (const Row& row : rows(ctx)) {
    whole_model(ctx, kSystems[0], nfnc);
    psele.nprof = 1;
    row.select();
    const double rel = relative_error(ctx, 1, 1, row.targets(), row.h);
    const std::string what = row.name + (nfnc ? " Pearson VII" : " pseudo-Voigt");
    show(what, rel);
    EXPECT_LT(rel, row.tolerance) << what;
  }
}

// The cell rows move the peaks only; the intensity's dependence on the cell (volume, Lorentz
// factor) and the widths' dependence on the angle are left out, which shows as about 1 %.
TEST_P(WholeModel, CellOfEveryCrystalSystem) {
  auto& ctx = test_context();
  auto& psele = ctx.rec.psele;
  const int nfnc = GetParam();
  testing::Console console;
  for (const System& sys : kSystems) {
    const int nvar = static_cast<int>(sys.cell_groups.size());
    for (int v = 1; v <= nvar; ++v) {
      whole_model(ctx, sys, nfnc);
      psele.nprof = 1;
      psele.ipar[pos_cell(1, 1)] = 1;
      Targets targets;
      for (int m : sys.cell_groups[v - 1]) targets.push_back({P(ctx, pos_cell(1, m)), 1.0f});
      const float h = sys.cell_groups[v - 1][0] <= 3 ? 0x1p-10f : 0x1p-7f;
      const double rel = relative_error(ctx, v, nvar, targets, h);
      const std::string what = std::string(sys.name) + " cell variable " + std::to_string(v) +
                               (nfnc ? " Pearson VII" : " pseudo-Voigt");
      show(what, rel);
      EXPECT_LT(rel, 0.03) << what;
    }
  }
}

// With the atom's weight in the formula weight, the occupancy row differs from the whole
// model by exactly -(atwt ne/molwt) times the scale column of the component.
TEST_P(WholeModel, OccupancyRowLeavesOutTheFormulaWeightOnly) {
  auto& ctx = test_context();
  auto& molwgt = ctx.rec.molwgt;
  auto& stpara = ctx.rec.stpara;
  auto& psele = ctx.rec.psele;
  testing::Console console;
  whole_model(ctx, kSystems[0], GetParam());
  psele.nprof = 1;
  psele.iatp[1][2][1] = 1;
  psele.ipar[pos_scale(1)] = 2;
  const Differences d = differences(ctx, 2, {{A(ctx, 2, 1), 1.0f}}, 0x1p-5f);
  const double weight_share = double(stpara.atwt[1][2]) * stpara.ne[1][2] / double(molwgt.molwt[1]);
  const double without = relative_error(ctx, d, [&](int n) { return double(d.analytic[n][1]); });
  const double with = relative_error(ctx, d, [&](int n) {
    return double(d.analytic[n][1]) - weight_share * double(scale(ctx, 1)) * double(d.analytic[n][2]);
  });
  show("occupancy row as the table gives it", without);
  show("occupancy row with the formula weight", with);
  EXPECT_LT(with, 3e-3);
}

// Numbering, normal equations, solution and damped shifts together: from a displaced start
// the cycles return to the parameters that made the observed pattern.
TEST_P(WholeModel, CyclesReturnToTheParametersThatMadeThePattern) {
  auto& ctx = test_context();
  auto& yidata = ctx.rec.yidata;
  auto& yxdata = ctx.rec.yxdata;
  auto& parame = ctx.rec.parame;
  auto& psele = ctx.rec.psele;
  auto& matrxf = ctx.rec.matrxf;
  auto& dmpfct = ctx.rec.dmpfct;
  testing::Console console;
  whole_model(ctx, kSystems[2], GetParam());
  // The pattern of the true parameters with counting noise of the size the weights expect.
  const std::vector<float> exact = evaluate(ctx, 0, nullptr);
  unsigned seed = 12345;
  for (int n = yxdata.ipa; n <= yxdata.ipb; ++n) {
    seed = seed * 1103515245u + 12345u;
    const float uniform = static_cast<float>((seed >> 8) & 0xffff) / 65535.0f - 0.5f;  // variance 1/12
    const float y = exact[static_cast<size_t>(n)];
    yidata.yo[n] = y + 3.4641016f * uniform * std::sqrt(y / yxdata.Yscale);
  }
  const std::vector<float> truth(parame.par, parame.par + kParCount + 1);
  for (int g = 1; g <= 10; ++g) dmpfct.dmpf[g] = 1.0f;

  cell(ctx, 1, 1) += 0.003f, cell(ctx, 1, 3) -= 0.002f;
  tj(ctx, 1) += 0.01f;
  fwhm(ctx, 1, 3) *= 1.3f;
  aem(ctx, 1, 1) += 0.08f;
  scale(ctx, 1) *= 1.1f, scale(ctx, 2) *= 0.9f;
  bj(ctx, 1) += 0.3f;
  for (int pos : {pos_bj(1), pos_bj(2), pos_tj(1), pos_cell(1, 1), pos_fwhm(1, 1), pos_fwhm(1, 3),
                  pos_fwhm(1, 4), pos_aem(1, 1), pos_aem(1, 3), pos_scale(1), pos_scale(2)})
    psele.ipar[pos] = 1;
  int nvar = 0;
  ASSIGN(ctx, 1, 0, nvar, 1);
  ASSERT_EQ(nvar, 13);

  int status = 0;
  float Rwp = 1.0f;
  for (int cycle = 1; cycle <= 20 && status != 3; ++cycle) {
    ARRANGE(ctx);
    REFLEX(ctx, 2, 0, 1);
    int Npar;
    float Rp, Rp2, Re, GOF;
    MATRIX(ctx, 0, nvar, Npar, Rp, Rwp, Rp2, Re, GOF);
    INVERSE(ctx, nvar, status);
    for (int v = 1; v <= nvar; ++v) ASSERT_GT(matrxf.amat[v][v], 0.0) << "singular at cycle " << cycle;
    CHANGE(ctx, cycle);
  }
  EXPECT_EQ(status, 3);
  int Npar;
  float Rp, Rp2, Re, GOF;
  MATRIX(ctx, 1, nvar, Npar, Rp, Rwp, Rp2, Re, GOF);
  show("goodness of fit at convergence", GOF);
  EXPECT_LT(GOF, 1.2f);
  for (int pos : {pos_cell(1, 1), pos_cell(1, 3), pos_tj(1), pos_fwhm(1, 3), pos_aem(1, 1),
                  pos_scale(1), pos_scale(2), pos_bj(1)}) {
    EXPECT_GT(parame.esd[pos], 0.0f) << pos;
    EXPECT_NEAR(parame.par[pos], truth[static_cast<size_t>(pos)], 4.0f * parame.esd[pos]) << pos;
  }
}

INSTANTIATE_TEST_SUITE_P(ProfileFunctions, WholeModel, ::testing::Values(0, 1));

}  // namespace
}  // namespace vesk
