// A whole refinement of a simulated two-phase pattern (silicon and cubic silicon carbide, Cu
// K-alpha1/K-alpha2, split pseudo-Voigt) through the real program: the preview, the automatic
// mode to convergence, the stop report, the end-of-run menu, the final listing, the display
// file, both parameter files, and a second run that reads them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "e2e/refinement_cases.hpp"
#include "e2e/refinement_checks.hpp"

namespace vesk::testing {
namespace {

const std::string kTitle = "Si + SiC, simulated";

// Preview, refinement with Y(lim) 1 count in the automatic mode, the display of the refined
// parameters from the end-of-run menu, terminate without transferring OATM, and both
// parameter files written as file B.
std::string refinement_answers() {
  return answers({kTitle, "sim.dat", "0", "0", "20 90", "4", "0", "1", "1.0", "0", "0",
                  "2", "1", "0", "1", "1", "1", "4"});
}

// 2theta of a cubic reflection for a wavelength, with the zero shift.
double cubic_two_theta(double a, const std::array<int, 4>& r, double lambda, double t0) {
  const double dstar = std::sqrt(double(r[1] * r[1] + r[2] * r[2] + r[3] * r[3])) / a;
  return 114.59156 * std::asin(lambda * dstar / 2.0) + t0;
}

TEST(TwoPhaseRefinement, AutomaticModeConvergesToTheSimulatedValues) {
  SimulatedJob job(two_phase_truth(), two_phase_start());
  const SimResult& sim = job.result();
  const BinaryRun run = job.run(refinement_answers());
  ASSERT_EQ(run.status, 0) << run.console;
  const Lines console = run.console_lines();
  const Lines listing = run.listing_lines();

  // Every L.S. line: the preview, one "Before cyl" line per cycle, the stop line.
  const std::vector<LsLine> ls = ls_lines(console);
  ASSERT_GE(ls.size(), 4u);
  EXPECT_EQ(ls[0].label, "          ");
  EXPECT_EQ(ls[0].cycle, 1);
  EXPECT_EQ(ls[0].nvar, 0);
  EXPECT_EQ(ls[0].nobs, 3501);
  const LsLine& stop = ls.back();
  const LsLine& last = ls[ls.size() - 2];
  for (std::size_t c = 1; c + 1 < ls.size(); ++c) {
    EXPECT_EQ(ls[c].label, "Before cyl");
    EXPECT_EQ(ls[c].cycle, static_cast<int>(c));
  }
  EXPECT_LT(stop.cycle, 16) << "converged within the first automatic sequence";
  EXPECT_GE(stop.cycle, 11) << "every level of the automatic mode took part";
  // The converging cycle stops after its solution: the stop line repeats its figures.
  EXPECT_EQ(stop.label, "dx < 5%*sx");
  EXPECT_EQ(stop.cycle, last.cycle);
  EXPECT_EQ(stop.nvar, last.nvar);
  EXPECT_EQ(stop.rwp, last.rwp);
  EXPECT_EQ(stop.gof, last.gof);
  EXPECT_EQ(stop.nvar, 21);
  EXPECT_NEAR(stop.gof, 1.0, 0.05) << "counting noise alone";
  EXPECT_LT(stop.rwp, ls[1].rwp / 3.0);
  // Re from the counts written: sqrt((N - P) / sum of counts) with weights 1/counts.
  double counts = 0.0;
  for (std::size_t p = 1; p < sim.counts.size(); ++p) counts += double(sim.counts[p]);
  EXPECT_NEAR(stop.re, std::sqrt((stop.nobs - stop.nvar) / counts), 1e-5);
  std::cout << "  two phases: cycles " << stop.cycle << ", Rwp " << stop.rwp << ", Re " << stop.re
            << ", GOF " << stop.gof << " (simulated chi2 per point " << sim.chi2_per_point << ")\n";

  const int stop_at = find_line(console, "  All parameters converge [d(x) < 5% of s(x)].");
  ASSERT_GT(stop_at, 4);
  EXPECT_EQ(slice(console, stop_at - 4, 4), (Lines{"", "", "", " "}));
  EXPECT_EQ(console[static_cast<std::size_t>(stop_at + 2)], kLsHeading);
  // Bragg R factors of both phases, then the display file and the end-of-run menu.
  const Lines bragg_console = slice(console, stop_at + 4, 6);
  EXPECT_EQ(bragg_console[1], kBraggHeading);
  EXPECT_EQ(bragg_console[2].substr(12, 9), "   1    6");
  EXPECT_EQ(bragg_console[4], kBraggHeading);
  EXPECT_EQ(bragg_console[5].substr(12, 9), "   2    6");
  for (const std::string* line : {&bragg_console[2], &bragg_console[5]})
    EXPECT_LT(field(*line, 56, 8), 0.05) << "RBragg of " << *line;
  EXPECT_TRUE(contains_block(console, {
      "  | You can see the pattern by entering \"tvis\" in another window. |",
      "   ---------------------------------------------------------------", "", "  Enter option:",
      "   -1: go back to upper menu", "    0: terminate l.s. cycles", "    1: continue  l.s. cycles",
      "    2: display refined parameters & go back to this menu",
      "------------------------------------------------------------------------",
      "  Refined parameters"}));
  EXPECT_TRUE(contains_block(console, {"  Select:", "    0: go back to menu",
                                       "    1: display refined structural parameters & back to menu", "",
                                       "------------------------------------------------------------------------",
                                       "  Refined structural parameters"}));
  EXPECT_EQ(count_containing(console, "  Enter option:"), 2) << "the menu comes back after the display";
  EXPECT_TRUE(contains_block(console, {"  Select:", "    0: transfer overall temperature factor to individual ones",
                                       "    1: no transferring"}));

  // The listing ends with the results of the refinement.
  const int ls_at = find_line(listing, kLsHeading);
  ASSERT_GT(ls_at, 0) << run.listing;
  const LsLine final_line = parse_ls(listing[static_cast<std::size_t>(ls_at + 1)]);
  EXPECT_EQ(final_line.label, "dx < 5%*sx");
  EXPECT_EQ(final_line.cycle, stop.cycle - 1) << "the last cycle whose shifts were applied";
  EXPECT_EQ(listing[static_cast<std::size_t>(ls_at + 1)].substr(16),
            console[static_cast<std::size_t>(stop_at + 3)].substr(16));
  EXPECT_EQ(slice(listing, ls_at + 2, 6), bragg_console);
  EXPECT_EQ(listing[static_cast<std::size_t>(ls_at + 8)], std::string(72, '-'));
  EXPECT_EQ(listing[static_cast<std::size_t>(ls_at + 9)], "  Refined parameters");

  // Refined parameters against the simulation.
  const std::vector<Printed> refined = parse_triplets(listing, ls_at + 10);
  std::cout << "  two phases, refined against true values:\n";
  expect_within_three_esd(refined, job.truth(), sim);
  for (const char* fixed : {"b3", "t1", "a1"}) EXPECT_EQ(printed(refined, fixed).esd, 0.0) << fixed;
  // Tied entries of phase 2 carry the values of phase 1 and no e.s.d. of their own.
  for (const char* tied : {"a0", "eL0", "eH1", "OATM"}) {
    EXPECT_EQ(printed(refined, tied, 2).value, printed(refined, tied, 1).value) << tied;
    EXPECT_EQ(printed(refined, tied, 2).esd, 0.0) << tied;
  }
  EXPECT_NEAR(printed(refined, "UCvol", 1).value, std::pow(printed(refined, "a", 1).value, 3), 0.001);

  // Phase analysis: the scale fractions against the simulated 60 : 40.
  const int qpa = find_line(listing, "  Quantitative phase analysis (normalized)");
  ASSERT_GT(qpa, ls_at);
  EXPECT_EQ(listing[static_cast<std::size_t>(qpa - 1)], std::string(72, '-'));
  EXPECT_EQ(listing[static_cast<std::size_t>(qpa + 1)], "    Comp.   Mol.wt.    Z     U(A3)        Dx    wt.(%)");
  const Printed s1 = printed(refined, "Scale", 1), s2 = printed(refined, "Scale", 2);
  const double sum = s1.value + s2.value;
  const double sigma_w = 100.0 * std::hypot(s2.value * s1.esd, s1.value * s2.esd) / (sum * sum);
  const double molwt[3] = {0, 8 * 28.0855, 4 * (28.0855 + 12.011)};
  const int z[3] = {0, 8, 4};
  for (int k = 1; k <= 2; ++k) {
    const std::string& row = listing[static_cast<std::size_t>(qpa + 1 + k)];
    const double v = printed(refined, "UCvol", k).value;
    EXPECT_EQ(static_cast<int>(field(row, 4, 4)), k);
    EXPECT_NEAR(field(row, 8, 11), molwt[k] / z[k], 0.0002) << row;
    EXPECT_EQ(static_cast<int>(field(row, 19, 5)), z[k]);
    EXPECT_NEAR(field(row, 24, 10), v, 0.001);
    EXPECT_NEAR(field(row, 34, 10), molwt[k] / (0.602252 * v), 0.001);
    const double wt = field(row, 44, 10);
    const double wt_true = 100.0 * static_cast<double>(job.truth().phases[static_cast<std::size_t>(k - 1)].rel_scale);
    std::cout << "  weight fraction " << k << ": true " << wt_true << ", refined " << wt << " +- "
              << sigma_w << "\n";
    EXPECT_LE(std::fabs(wt - wt_true), 3 * sigma_w) << row;
  }

  // Reflection table: the reflections of the range, phase by phase, with consistent columns.
  const int refl = find_line(listing, "  Reflection Data");
  ASSERT_GT(refl, qpa);
  const std::string heading =
      "   No.   h  k  l  mf    F(calc)  POF      Iobs     Icalc    Io-Ic     Ic";
  int row_at = refl + 1, strongest = 0;
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(listing[static_cast<std::size_t>(row_at)], "");
    EXPECT_EQ(listing[static_cast<std::size_t>(row_at + 1)], heading);
    row_at += 2;
    int n = 0;
    for (const auto& r : sim.range_list) {
      if (r[0] != k) continue;
      const std::string& row = listing[static_cast<std::size_t>(row_at++)];
      ++n;
      EXPECT_EQ(static_cast<int>(field(row, 0, 5)), n) << row;
      EXPECT_EQ(static_cast<int>(field(row, 7, 3)), r[1]) << row;
      EXPECT_EQ(static_cast<int>(field(row, 10, 3)), r[2]) << row;
      EXPECT_EQ(static_cast<int>(field(row, 13, 3)), r[3]) << row;
      const double io = field(row, 36, 10), ic = field(row, 46, 10), d = field(row, 56, 9);
      EXPECT_NEAR(io - ic, d, 0.011) << row;
      EXPECT_EQ(row.substr(65, 2), std::fabs(d) / io > 0.25 ? " #" : "  ") << row;
      strongest = std::max(strongest, static_cast<int>(field(row, 67, 5)));
    }
  }
  EXPECT_EQ(strongest, 1000) << "relative intensities are per mille of the strongest";
  EXPECT_EQ(listing[static_cast<std::size_t>(row_at)], std::string(72, '-'));

  // Profile shape of phase 1 from 20 to 90 degrees, from the refined terms.
  EXPECT_EQ(listing[static_cast<std::size_t>(row_at + 1)],
            "  Variation of Profile Sphape with 2theta for the first component");
  EXPECT_EQ(listing[static_cast<std::size_t>(row_at + 3)],
            "    2theta  d(2theta)     FWHM    Asym   eL/mL   eH/mH");
  const double U = printed(refined, "U").value, V = printed(refined, "V").value, W = printed(refined, "W").value;
  for (int r = 0; r < 15; ++r) {
    const std::string& row = listing[static_cast<std::size_t>(row_at + 4 + r)];
    const double tt = 20.0 + 5.0 * r;
    const double tan_t = std::tan(tt * std::numbers::pi / 360.0);
    EXPECT_EQ(field(row, 0, 10), tt) << row;
    EXPECT_NEAR(field(row, 10, 10), printed(refined, "t0").value, 0.00006) << row;
    EXPECT_NEAR(field(row, 20, 10), std::sqrt(U * tan_t * tan_t + V * tan_t + W), 0.0001) << row;
    EXPECT_NEAR(field(row, 30, 8), printed(refined, "a0").value, 0.006) << row;
    EXPECT_NEAR(field(row, 38, 8), printed(refined, "eL0").value + printed(refined, "eL1").value * tt, 0.006);
    EXPECT_NEAR(field(row, 46, 8), printed(refined, "eH0").value + printed(refined, "eH1").value * tt, 0.006);
  }
  EXPECT_EQ(listing[static_cast<std::size_t>(row_at + 19)], "");
  EXPECT_EQ(listing[static_cast<std::size_t>(row_at + 20)],
            "  Profile parameters were written on  a file: reflexb.d                     ");
  EXPECT_EQ(listing[static_cast<std::size_t>(row_at + 22)],
            "  Atomic parameters were written on datafile: atomsb.d                      ");
  EXPECT_EQ(listing.back(), std::string(72, '='));
  EXPECT_EQ(static_cast<int>(listing.size()), row_at + 24);

  // The display file of the stop report: every record in its layout.
  const Lines xy = BinaryRun::lines_of(run.xydata);
  const int npk = sim.reflections_in_range;
  EXPECT_EQ(npk, 12);
  EXPECT_EQ(xy.at(0), format_layout("(7I5,F10.2)", {1, 3501, npk, 2, 1, 70, 1, sim.data_yscale}).substr(0, 45));
  std::size_t next = 1;
  const std::vector<double> line1 = ten_per_record(xy, next, npk, &next);
  const std::vector<double> line2 = ten_per_record(xy, next, npk, &next);
  const double t0 = printed(refined, "t0").value;
  for (int i = 0; i < npk; ++i) {
    const auto& r = sim.range_list[static_cast<std::size_t>(i)];
    const double a = printed(refined, "a", r[0]).value;
    EXPECT_NEAR(line1[static_cast<std::size_t>(i)], cubic_two_theta(a, r, 1.540560, t0), 0.0011) << i;
    EXPECT_NEAR(line2[static_cast<std::size_t>(i)], cubic_two_theta(a, r, 1.544390, t0), 0.0011) << i;
  }
  const std::vector<double> tth = ten_per_record(xy, next, 3501, &next);
  const std::vector<double> yo = ten_per_record(xy, next, 3501, &next);
  const std::vector<double> yc = ten_per_record(xy, next, 3501, &next);
  EXPECT_EQ(next, xy.size());
  double chi2 = 0.0;
  for (std::size_t p = 0; p < 3501; ++p) {
    EXPECT_NEAR(tth[p], 20.0 + 0.02 * static_cast<double>(p), 0.0006);
    EXPECT_NEAR(yo[p], sim.counts[p + 1] / sim.data_yscale, 0.0006);
    chi2 += (yo[p] - yc[p]) * (yo[p] - yc[p]) / yo[p];
  }
  // The calculated block is the last evaluation: it gives the printed GOF again.
  EXPECT_NEAR(std::sqrt(static_cast<double>(sim.data_yscale) * chi2 / (3501 - stop.nvar)), stop.gof, 0.002);
}

// The files written as file B are read back by later runs: a preview of them, then a
// refinement that starts where the first one ended.
TEST(TwoPhaseRefinement, WrittenParameterFilesAreReadBackByLaterRuns) {
  SimulatedJob job(two_phase_truth(), two_phase_start());
  const SimResult& sim = job.result();
  const BinaryRun first = job.run(refinement_answers());
  ASSERT_EQ(first.status, 0) << first.console;
  const LsLine final_line = ls_lines(first.listing_lines()).back();

  // A preview of file B, then the pass is abandoned.
  const BinaryRun preview = job.run(answers({kTitle, "sim.dat", "1", "1", "20 90", "4", "-1", "4"}));
  ASSERT_EQ(preview.status, 0) << preview.console;
  const Lines listing = preview.listing_lines();
  EXPECT_NE(find_line(listing, "  Profile parameters were read from a file: reflexb.d                     "), -1);
  EXPECT_NE(find_line(listing, "  Atomic parameters were read from datafile: atomsb.d                      "), -1);
  EXPECT_EQ(find_line(listing, kLsHeading), -1) << "a preview writes nothing to the listing";
  const std::vector<LsLine> ls = ls_lines(preview.console_lines());
  ASSERT_EQ(ls.size(), 1u);
  EXPECT_EQ(ls[0].nvar, 0);
  EXPECT_NEAR(ls[0].gof, final_line.gof, 0.02) << "the preview truncates at the default Y(lim)";

  // Its display file carries the observed pattern in both intensity blocks.
  const Lines xy = BinaryRun::lines_of(preview.xydata);
  const int npk = sim.reflections_in_range;
  EXPECT_EQ(xy.at(0), format_layout("(7I5,F10.2)", {0, 3501, npk, 2, 1, 70, 1, sim.data_yscale}).substr(0, 45));
  const std::vector<Printed> read_back = parse_triplets(first.listing_lines(),
                                                        find_line(first.listing_lines(), "  Refined parameters") + 1);
  std::size_t next = 1;
  const std::vector<double> line1 = ten_per_record(xy, next, npk, &next);
  const std::vector<double> line2 = ten_per_record(xy, next, npk, &next);
  for (int i = 0; i < npk; ++i) {
    const auto& r = sim.range_list[static_cast<std::size_t>(i)];
    const double a = printed(read_back, "a", r[0]).value, t0 = printed(read_back, "t0").value;
    EXPECT_NEAR(line1[static_cast<std::size_t>(i)], cubic_two_theta(a, r, 1.540560, t0), 0.0011) << i;
    EXPECT_NEAR(line2[static_cast<std::size_t>(i)], cubic_two_theta(a, r, 1.544390, t0), 0.0011) << i;
  }
  const std::size_t tth_at = next;
  ten_per_record(xy, tth_at, 3501, &next);
  const std::size_t yo_at = next;
  const std::vector<double> yo = ten_per_record(xy, yo_at, 3501, &next);
  const std::size_t yc_at = next;
  ten_per_record(xy, yc_at, 3501, &next);
  EXPECT_EQ(next, xy.size());
  EXPECT_EQ(Lines(xy.begin() + static_cast<long>(yo_at), xy.begin() + static_cast<long>(yc_at)),
            Lines(xy.begin() + static_cast<long>(yc_at), xy.end()));
  EXPECT_EQ(xy.at(yc_at - 1).size(), 8u) << "3501 points leave one value in the last record";

  // A refinement from file B starts at the Rwp where the first one ended and converges at once.
  const BinaryRun again = job.run(answers({kTitle, "sim.dat", "1", "1", "20 90", "0", "1", "1.0", "0", "0",
                                           "-1", "4"}));
  ASSERT_EQ(again.status, 0) << again.console;
  const std::vector<LsLine> cycles = ls_lines(again.console_lines());
  ASSERT_GE(cycles.size(), 2u);
  EXPECT_EQ(cycles[0].label, "Before cyl");
  // The files hold the parameters after the converging shifts, which are below 5 % of the
  // e.s.d.s: the agreement moves in the last printed digits at most.
  EXPECT_NEAR(cycles[0].rwp, final_line.rwp, 0.00005);
  EXPECT_NEAR(cycles[0].rp, final_line.rp, 0.00005);
  EXPECT_EQ(cycles.back().label, "dx < 5%*sx");
  EXPECT_LE(cycles.back().cycle, 3);
}

}  // namespace
}  // namespace vesk::testing
