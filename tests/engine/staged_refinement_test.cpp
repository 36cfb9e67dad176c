// The refinement in stages: from a start where freeing everything at once diverges to the
// minimum that a refinement from a good start reaches, never ending above its start, and the
// physical checks that hold a group whose values mean nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/physical_checks.hpp"
#include "state/parameter_positions.hpp"
#include "support/example_job.hpp"
#include "textio/context.hpp"
#include "vesk/refinement.hpp"

namespace vesk::testing {
namespace {

// The example's peaks four times too wide and its cells 0.4 % too large: every profile
// parameter freed at once moves the widths while the peaks lie off their lines.
Refinement bad_start() {
  Refinement r(example_job());
  for (const char* phase : {"c1.", "c2."}) {
    const std::string p = phase;
    r.set_parameter(p + "W", 16.0f * r.parameter(p + "W").value);
    for (const char* edge : {"a", "b", "c"}) r.set_parameter(p + edge, 1.004f * r.parameter(p + edge).value);
  }
  return r;
}

TEST(StagedRefinement, AStartThatDivergesAtOnceReachesTheMinimumOfAGoodStart) {
  Refinement good(example_job());
  Selection level8;
  level8.level = 8;
  const Results reference = good.refine(level8);

  Refinement at_once = bad_start();
  EXPECT_EQ(at_once.refine(level8).stop, Stop::diverged) << "the start this test needs";

  Refinement staged = bad_start();
  const float start_rwp = staged.evaluate().Rwp;
  int reported = 0;
  staged.on_progress([&](const CycleProgress& p) { reported = p.cycle; });
  const Results r = staged.refine_staged();
  EXPECT_TRUE(r.stop == Stop::converged || r.stop == Stop::rwp_constant);
  EXPECT_EQ(reported, r.cycles);
  EXPECT_LT(r.Rwp, start_rwp);
  EXPECT_LE(r.Rwp, 1.01f * reference.Rwp);
  ASSERT_EQ(r.components.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k)
    for (std::size_t edge : {0u, 2u}) {
      // A cubic cell refines a alone: c follows it with no e.s.d. of its own.
      const float esd = std::max(reference.components[k].cell_esd[edge], reference.components[k].cell_esd[0]);
      EXPECT_NEAR(r.components[k].cell[edge], reference.components[k].cell[edge], esd)
          << "phase " << k + 1 << " edge " << edge;
      EXPECT_GT(r.components[k].cell_esd[0], 0.0f);
    }
  ASSERT_FALSE(r.stages.empty());
  EXPECT_EQ(r.stages.front().name, "scales and background");
  for (std::size_t s = 1; s < r.stages.size(); ++s) EXPECT_LE(r.stages[s].Rwp, r.stages[s - 1].Rwp) << r.stages[s].name;
  EXPECT_EQ(staged.results().stages.size(), r.stages.size()) << "the results keep the stages";
  // A refinement that diverged before leaves no reserve copy of its own behind the stages.
  at_once.refine_staged();
  const float staged_rwp = at_once.results().Rwp;
  at_once.set_parameter("c1.a", 4.0f);
  ASSERT_TRUE(at_once.restore_best());
  EXPECT_NEAR(at_once.evaluate().Rwp, staged_rwp, 1e-5) << "restore_best() brings back the stages' final state";
}

// A stop request during the stages ends them with the lowest Rwp reached, as refine() does.
TEST(StagedRefinement, AStopRequestEndsWithTheLowestRwpReached) {
  Refinement r = bad_start();
  const float start_rwp = r.evaluate().Rwp;
  r.on_progress([&](const CycleProgress& p) {
    if (p.cycle == 6) r.request_stop();
  });
  const Results stopped = r.refine_staged();
  EXPECT_EQ(stopped.stop, Stop::cancelled);
  EXPECT_LE(stopped.Rwp, start_rwp);
  EXPECT_THROW(r.refine_staged(StagedOptions{false, 0}), Error);
}

// Widths that are real at both ends of the range but not between them (FWHM^2 with its
// minimum inside the range), and an asymmetry negative at low angles only, are found.
TEST(PhysicalChecks, AWidthOrAsymmetryThatVanishesInsideTheRangeIsFound) {
  Context ctx;
  Records& rec = ctx.rec;
  rec.modelp.ncom = 1;
  rec.yxdata.ipa = 1;
  rec.yxdata.ipb = 2;
  rec.yidata.tth[1] = 20.0f;
  rec.yidata.tth[2] = 120.0f;
  // H^2 = U t^2 + V t + W with t = tan(theta): 0.032 at 20 deg, 0.60 at 120 deg, -0.01 at t = 0.5.
  rec.parame.par[pos_fwhm(1, 1)] = 0.4f;
  rec.parame.par[pos_fwhm(1, 2)] = -0.4f;
  rec.parame.par[pos_fwhm(1, 3)] = 0.09f;
  rec.parame.par[pos_fwhm(1, 4)] = 1.0f;  // symmetric peaks
  std::vector<Violation> found = physical_violations(rec);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].group, (GroupKey{GroupKind::widths, 1}));
  EXPECT_NE(found[0].message.find("of phase 1 falls to"), std::string::npos) << found[0].message;

  rec.parame.par[pos_fwhm(1, 3)] = 0.2f;
  rec.parame.par[pos_fwhm(1, 5)] = 0.3f;  // A = 1 + 0.3 (sqrt2 - 1/sin(theta)): below 0 under 24 deg
  found = physical_violations(rec);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].group, (GroupKey{GroupKind::asymmetry, 1}));
}

}  // namespace
}  // namespace vesk::testing
