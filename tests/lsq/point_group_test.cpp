// The profile function on groups of consecutive points against its plain one-point reference:
// each lane holds its own point, bit for bit, beside points without intensity and past the
// end of the range, with every derivative row, for both peak shapes and one or two lines.
#include "lsq/profile_function.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "lsq/mini_model.hpp"
#include "lsq/profile_function_reference.hpp"
#include "state/crystal_system.hpp"
#include "state/parameter_positions.hpp"
#include "state/records.hpp"
#include "support/test_context.hpp"

namespace vesk {
namespace {

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Every parameter of the mini model a variable of its own; returns their number.
int select_everything(Context& ctx) {
  auto& psele = ctx.rec.psele;
  auto& modelp = ctx.rec.modelp;
  int v = 0;
  for (int m = 1; m <= 6; ++m) psele.ipar[pos_bj(m)] = ++v;
  for (int m = 1; m <= 4; ++m) psele.ipar[pos_tj(m)] = ++v;
  psele.ipar[kPosE] = ++v;
  for (int c = 1; c <= 2; ++c) {
    psele.ipar[pos_cell(c, 1)] = v + 1;
    v += independent_cell_parameters(modelp.laue[c]);
    for (int m = 1; m <= 6; ++m) psele.ipar[pos_fwhm(c, m)] = ++v;
    for (int m = 1; m <= 4; ++m) psele.ipar[pos_aem(c, m)] = ++v;
    psele.ipar[pos_scale(c)] = ++v;
    psele.ipar[pos_oatm(c)] = ++v;
  }
  for (int m = 1; m <= 2; ++m) psele.ipar[pos_xtex(1, m)] = ++v;
  for (int a = 1; a <= 2; ++a)
    for (int q = 1; q <= 5; ++q) psele.iatp[1][a][q] = ++v;
  psele.nprof = 1;
  return v;
}

struct Pass {
  std::vector<float> Yo, Yc, Yb, yc, riobs;
  std::vector<std::vector<float>> D;
};

Pass empty_pass(Context& ctx) {
  auto& reflec = ctx.rec.reflec;
  std::fill(reflec.riobs, reflec.riobs + N_I, 0.0f);
  std::fill(ctx.rec.yidata.yc, ctx.rec.yidata.yc + kMaxPoints + 1, -1.0f);
  const int points = ctx.rec.yxdata.ipb + 1;
  return {std::vector<float>(points), std::vector<float>(points), std::vector<float>(points), {}, {}, {}};
}

void finish(Context& ctx, Pass& pass) {
  const auto& yidata = ctx.rec.yidata;
  pass.yc.assign(yidata.yc, yidata.yc + ctx.rec.yxdata.ipb + 1);
  pass.riobs.assign(ctx.rec.reflec.riobs, ctx.rec.reflec.riobs + ctx.rec.reflec.nref + 1);
}

Pass one_at_a_time(Context& ctx, int nvar) {
  Pass pass = empty_pass(ctx);
  pass.D.resize(pass.Yo.size());
  for (int n = ctx.rec.yxdata.ipa; n <= ctx.rec.yxdata.ipb; ++n) {
    float D[N_V] = {};
    testing::reference_point(ctx, 0, n, pass.Yo[n], pass.Yc[n], pass.Yb[n], D);
    pass.D[n].assign(D + 1, D + nvar + 1);
  }
  finish(ctx, pass);
  return pass;
}

// As the pass over the points takes them; lanes past the range must come back empty.
Pass in_groups(Context& ctx, int nvar) {
  const auto& yxdata = ctx.rec.yxdata;
  Pass pass = empty_pass(ctx);
  pass.D.resize(pass.Yo.size());
  const auto group = std::make_unique<PointGroup>();
  int kcur = 1;
  for (int n0 = yxdata.ipa; n0 <= yxdata.ipb; n0 += kGroupPoints) {
    const int count = std::min(kGroupPoints, yxdata.ipb - n0 + 1);
    evaluate_point_group(ctx, kcur, 0, nvar, n0, count, *group);
    for (int k = 0; k < kGroupPoints; ++k) {
      std::vector<float> D(static_cast<size_t>(nvar));
      for (int v = 1; v <= nvar; ++v) D[static_cast<size_t>(v - 1)] = group->D[v][k];
      if (k >= count) {
        EXPECT_EQ(group->Yo[k], 0.0f);
        EXPECT_EQ(D, std::vector<float>(static_cast<size_t>(nvar), 0.0f)) << "lane " << k << " past the end";
        continue;
      }
      const int n = n0 + k;
      pass.Yo[n] = group->Yo[k];
      // A point without intensity leaves what YCALC gives back untouched: zeros here.
      pass.Yc[n] = pass.Yo[n] > 0.0f ? group->Yc[k] : 0.0f;
      pass.Yb[n] = pass.Yo[n] > 0.0f ? group->Yb[k] : 0.0f;
      pass.D[n] = D;
    }
  }
  finish(ctx, pass);
  return pass;
}

void expect_same_bits(const std::vector<float>& a, const std::vector<float>& b, const char* what, int n) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t m = 0; m < a.size(); ++m)
    ASSERT_EQ(bits(a[m]), bits(b[m])) << what << " at " << m << " (point " << n << "): " << a[m] << " against " << b[m];
}

class PointGroups : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(PointGroups, EqualThePlainReferencePointByPoint) {
  auto& ctx = test_context();
  const auto [nfnc, nsod] = GetParam();
  testing::MiniModel model(nfnc, nsod);
  auto& yidata = ctx.rec.yidata;
  auto& yxdata = ctx.rec.yxdata;
  const int nvar = select_everything(ctx);
  // The range starts inside a group's width; points without intensity alone, in a run across
  // a group's edge, first and last of a group; 599 points leave the last group seven short.
  yxdata.ipa = 3;
  for (int n : {3, 11, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 300, 601})
    yidata.yo[n] = n == 300 ? -2.0f : 0.0f;
  prepare_profile_scan(ctx);

  const Pass one = one_at_a_time(ctx, nvar);
  const Pass group = in_groups(ctx, nvar);
  for (int n = yxdata.ipa; n <= yxdata.ipb; ++n) {
    ASSERT_EQ(bits(one.Yo[n]), bits(group.Yo[n])) << n;
    ASSERT_EQ(bits(one.Yc[n]), bits(group.Yc[n])) << n;
    ASSERT_EQ(bits(one.Yb[n]), bits(group.Yb[n])) << n;
    expect_same_bits(one.D[n], group.D[n], "D", n);
  }
  expect_same_bits(one.yc, group.yc, "yc", 0);
  expect_same_bits(one.riobs, group.riobs, "riobs", 0);
  // The fixture reaches what it is meant to: a point with no intensity keeps yc = 0, the
  // reflections share out intensity, and derivatives are formed.
  EXPECT_EQ(group.yc[45], 0.0f);
  EXPECT_GT(*std::max_element(group.riobs.begin(), group.riobs.end()), 0.0f);
  EXPECT_NE(group.D[200], std::vector<float>(static_cast<size_t>(nvar), 0.0f));
}

INSTANTIATE_TEST_SUITE_P(ShapesAndLines, PointGroups,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Values(1, 2)));

}  // namespace
}  // namespace vesk
