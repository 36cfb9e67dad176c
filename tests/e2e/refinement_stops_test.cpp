// Every way a run of cycles stops, through the real program on the simulated two-phase
// pattern: constant Rwp, divergence from a bad start (with the restore of the best
// parameters and the keeping of the current ones), a singular matrix from two fully
// correlated variables of the full-manual mode, the 40-cycle limit and the user's stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/refinement_cases.hpp"
#include "e2e/refinement_checks.hpp"

namespace vesk::testing {
namespace {

const std::string kTitle = "Si + SiC, simulated";
// The start of every run: data, file A of both kinds, the whole range.
const std::initializer_list<std::string> kOpening = {kTitle, "sim.dat", "0", "0", "20 90"};

std::string script(std::initializer_list<std::string> after_opening) {
  std::string text = answers(kOpening);
  return text + answers(after_opening);
}

// The stop lines (every L.S. line that is not a "Before cyl" line or the preview).
std::vector<LsLine> stop_lines(const Lines& console) {
  std::vector<LsLine> stops;
  for (const LsLine& l : ls_lines(console))
    if (l.label != "Before cyl") stops.push_back(l);
  return stops;
}

// The message of a stop report: the line after the three empty lines and the blank one.
std::string stop_message(const Lines& console, int occurrence = 1) {
  for (std::size_t i = 4; i < console.size(); ++i)
    if (console[i - 1] == " " && console[i - 2].empty() && console[i - 3].empty() && console[i - 4].empty() &&
        --occurrence == 0)
      return console[i];
  return "";
}

const Lines kMenuNotOk = {"  Enter option:", "   -1: go back to upper menu", "    0: terminate l.s. cycles",
                          "    1: continue l.s. cycles with parameters for Rwp-minimum",
                          "    2: continue l.s. cycles without replacing parameters"};

// From the true parameters with the background level 5 counts too high, a background damped
// to 1 % of each shift moves too little to change Rwp: three unchanged cycles stop the run
// before the fourth is solved, although no shift has converged.
TEST(RefinementStops, ConstantRwp) {
  SimCase start = two_phase_truth();
  start.b[1] += 5.0f;
  SimulatedJob job(two_phase_truth(), start);
  const BinaryRun run = job.run(script({"0", "1", "1.0", "2", "0.01 1 1 1 1 1 1 1 1 1", "0",
                                        "-1", "0", "0", "-1", "4"}));
  ASSERT_EQ(run.status, 0) << run.console;
  const Lines console = run.console_lines();
  const std::vector<LsLine> ls = ls_lines(console);
  ASSERT_EQ(ls.size(), 4u);
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_EQ(ls[c].label, "Before cyl");
    if (c > 0) {
      EXPECT_LT(std::fabs(ls[c].rwp - ls[c - 1].rwp), 0.00025);
    }
  }
  EXPECT_EQ(stop_message(console), "  Rwp factor dose not change.");
  EXPECT_EQ(ls[3].label, "Rwp =const");
  EXPECT_EQ(ls[3].cycle, 4);
  EXPECT_EQ(count_containing(console, "Change of l.s. parameters in cycle"), 3) << "cycle 4 is not solved";
  EXPECT_EQ(count_containing(console, "    1: continue  l.s. cycles"), 1) << "the ordinary end-of-run menu";
  int b0_moving = 0;
  for (const std::string& l : console) b0_moving += l.find(" b0 ") != std::string::npos && l.find(">5%") != std::string::npos;
  EXPECT_EQ(b0_moving, 3) << "b0 is far from converged in every solved cycle";
  EXPECT_EQ(find_line(run.listing_lines(), kLsHeading), -1) << "going back from the options writes no results";
}

// Peaks four times too wide at the start: the fourth cycle's Rwp lies more than 0.1 above the
// lowest. Option 2 keeps the diverged parameters, option 1 reloads those of the lowest Rwp;
// the user's stop then shows which parameters the next run has.
TEST(RefinementStops, DivergenceAndTheParametersTheNextRunStartsFrom) {
  SimCase start = two_phase_start();
  for (SimPhase& p : start.phases) p.fwhm[3] = 0.05f;
  SimulatedJob job(two_phase_truth(), start);

  for (const std::string option : {"2", "1"}) {
    const BinaryRun run = job.run(script({"0", "1", "1.0", "0", "0", option, "-3", "-1", "4"}));
    ASSERT_EQ(run.status, 0) << run.console;
    const Lines console = run.console_lines();
    const std::vector<LsLine> ls = ls_lines(console);
    const std::vector<LsLine> stops = stop_lines(console);
    ASSERT_EQ(stops.size(), 2u) << run.console;
    EXPECT_EQ(stop_message(console, 1), "  Parameter divergence !!!");
    const LsLine& diverged = stops[0];
    EXPECT_EQ(diverged.label, "P Diverged");
    double lowest = 20.0;
    for (const LsLine& l : ls)
      if (l.label == "Before cyl") lowest = std::min(lowest, l.rwp);
    EXPECT_GT(diverged.rwp - lowest, 0.1);
    EXPECT_TRUE(contains_block(console, kMenuNotOk));

    EXPECT_EQ(stop_message(console, 2), "  L.S. was terminated/paused.");
    const LsLine& paused = stops[1];
    EXPECT_EQ(paused.label, "Terminated");
    EXPECT_EQ(paused.cycle, diverged.cycle + 1) << "the cycle counter goes on across runs";
    EXPECT_EQ(paused.nvar, diverged.nvar) << "no new selection";
    const int restored = find_line(console, "  Atomic parameters were read from datafile: " + padded30(run.tmpdir + "/reservestr"));
    if (option == "2") {
      EXPECT_EQ(paused.rwp, diverged.rwp) << "the diverged parameters stay";
      EXPECT_EQ(restored, -1);
    } else {
      EXPECT_NEAR(paused.rwp, lowest, 0.00002) << "the parameters of the lowest Rwp are back";
      EXPECT_GT(restored, 0);
      EXPECT_EQ(find_containing(console, "Profile parameters were read"), find_containing(console, "reflexa.d"))
          << "restoring the profile reserve prints nothing";
    }
  }
}

// Ending the cycles (option 0) after that divergence writes the parameters of the diverged
// cycle, whose Rwp lies above the lowest of the run: before the output dialogues the user is
// told both Rwp values with their cycles, and that option 1 continues from the lowest.
TEST(RefinementStops, EndingAfterADivergenceSaysTheWrittenStateIsWorseThanTheLowest) {
  SimCase start = two_phase_start();
  for (SimPhase& p : start.phases) p.fwhm[3] = 0.05f;
  SimulatedJob job(two_phase_truth(), start);
  const BinaryRun run = job.run(script({"0", "1", "1.0", "0", "0", "0", "-1", "-1", "4"}));
  ASSERT_EQ(run.status, 0) << run.console;
  const Lines console = run.console_lines();
  const std::vector<LsLine> stops = stop_lines(console);
  ASSERT_EQ(stops.size(), 1u) << run.console;
  ASSERT_EQ(stops[0].label, "P Diverged");
  double lowest = 20.0;
  int lowest_cycle = 0;
  for (const LsLine& l : ls_lines(console))
    if (l.label == "Before cyl" && l.rwp < lowest) lowest = l.rwp, lowest_cycle = l.cycle;
  char first[96], second[96];
  std::snprintf(first, sizeof first, " Note: the parameters to be written are those of cycle%3d, Rwp%8.5f,",
                stops[0].cycle, stops[0].rwp);
  std::snprintf(second, sizeof second, "       above the lowest Rwp of this run,%8.5f, of cycle%3d.", lowest, lowest_cycle);
  for (const Lines& lines : {console, run.listing_lines()}) {
    const int note = find_line(lines, first);
    ASSERT_GT(note, 0) << run.console;
    EXPECT_EQ(lines[static_cast<std::size_t>(note) + 1], second);
    EXPECT_EQ(lines[static_cast<std::size_t>(note) + 2], "       Option 1 (continue l.s. cycles with parameters for Rwp-minimum)");
  }
  const int note = find_line(console, first);
  EXPECT_GT(find_containing(console, "Select a file name for profile parameters", note), note)
      << "told before the files are chosen";
}

// The same divergence at level 9, where the atoms' B refine too: option 1 brings back every
// record of the lowest Rwp, the atoms with their e.s.d.s included, so the user's stop
// evaluates to the lowest Rwp and the structural file then written holds what the reserve
// copy of that cycle holds.
TEST(RefinementStops, DivergenceWithRefinedAtomsContinuesFromTheLowestRwp) {
  // B of carbon in SiC refines (silicon's only B would be the overall temperature factor),
  // from a start 0.6 A^2 too high, its shifts damped by a factor 20 that makes them overshoot.
  SimCase truth = two_phase_truth();
  truth.phases[1].atoms[1].codes[4] = 1;
  SimCase start = truth;
  start.phases[1].atoms[1].B += 0.6f;
  SimulatedJob job(truth, start);
  const BinaryRun run = job.run(script({"0", "1", "1.0", "2", "1 1 1 1 1 1 20 1 1 1", "0", "-1", "9", "0", "1", "-3",
                                        "0", "1", "1", "1", "4"}));
  ASSERT_EQ(run.status, 0) << run.console;
  const Lines console = run.console_lines();
  ASSERT_EQ(stop_message(console, 1), "  Parameter divergence !!!") << run.console;
  LsLine lowest;
  lowest.rwp = 20.0;
  int solved = 0;
  for (const LsLine& l : ls_lines(console))
    if (l.label == "Before cyl" && ++solved && l.rwp < lowest.rwp) lowest = l;
  ASSERT_GE(solved, 2) << "the atoms moved after the lowest Rwp";
  const std::vector<LsLine> stops = stop_lines(console);
  ASSERT_EQ(stops.size(), 2u) << run.console;
  EXPECT_EQ(stops[1].label, "Terminated");
  EXPECT_NEAR(stops[1].rwp, lowest.rwp, 0.00002) << "the parameters of the lowest Rwp are back";
  EXPECT_EQ(stops[1].npar, lowest.npar);

  // B of carbon as the lowest cycle had it before its shifts (the old value of its row in the
  // change table) is the B of the structural file written at the end.
  const int table = find_containing(console, "  Change of l.s. parameters in cycle  " + std::to_string(lowest.cycle));
  ASSERT_GT(table, 0) << run.console;
  const int row = find_containing(console, "  C     B  ", table);
  ASSERT_GT(row, table);
  const std::string& change = console[static_cast<std::size_t>(row)];
  const double kept_b = std::stod(change.substr(change.find(" B ") + 3));
  const Lines atoms = BinaryRun::lines_of(slurp(job.file("atomsb.d")));
  // The atom's second line is its values (the first its codes).
  const int carbon = find_containing(atoms, "    2  C         ", find_containing(atoms, "    2  C         ") + 1);
  ASSERT_GT(carbon, 0);
  const std::string& written = atoms[static_cast<std::size_t>(carbon)];
  EXPECT_NEAR(std::stod(written.substr(written.find_last_of(' '))), kept_b, 0.00005) << written << " / " << change;
}

// The full-manual mode refines the scale of silicon together with the occupancy of its only
// atom: the two derivative columns are proportional, and the matrix is singular.
TEST(RefinementStops, SingularMatrixFromFullyCorrelatedVariables) {
  SimulatedJob job(two_phase_truth(), two_phase_start());
  const std::string zeros2 = "0 0", zeros3 = "0 0 0", zeros5 = "0 0 0 0 0";
  const BinaryRun run = job.run(script({
      "0", "1", "1.0", "0",
      "-3",            // the user's stop at cycle 1
      "1", "0",        // continue, with the structural parameters
      "-2",            // full-manual selection
      "0 0 0 0 0 0", "0 0 0 0", "0",                      // b0 ... b5, t0 ... t3, E
      "0", zeros3, zeros3, zeros2, zeros2,                // cell, U V W, asymmetry, eL, eH of Si
      "0", zeros3, zeros3, zeros2, zeros2,                // the same of SiC
      "1 0", "0 0",                                       // scale and OATM of both phases
      "1 0 0 0 0", zeros5, zeros5,                        // the atoms: occupancy of Si only
      "0",                                                // to convergence
      "-1", "4"}));
  ASSERT_EQ(run.status, 0) << run.console;
  const Lines console = run.console_lines();
  EXPECT_EQ(stop_message(console, 1), "  L.S. was terminated/paused.");
  EXPECT_TRUE(contains_block(console, {"  Select:", "    0: refine structural parameters from next cycles",
                                       "    1: no refinement of structural parameters"}));
  EXPECT_NE(find_line(console, "--------------- Parameter selection for the L.S. of cycle  2 -----------"), -1);
  EXPECT_NE(find_line(console, "  For parameters: g    , x    , y    , z    , B    ,  of Si    "), -1);
  EXPECT_TRUE(contains_block(console, {"  ", "  A(i,i) = 0 or < 0 for i = 2: g of atom 1 (Si) of component 1", "", "", "", " "}))
      << "variable 2 depends on variable 1";
  EXPECT_EQ(stop_message(console, 2), "  Singular matrix !!!");
  const std::vector<LsLine> stops = stop_lines(console);
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[1].label, "Singular M");
  EXPECT_EQ(stops[1].cycle, 2);
  EXPECT_EQ(stops[1].nvar, 2);
  EXPECT_EQ(count_containing(console, "Change of l.s. parameters in cycle"), 0) << "no shift is applied";
  EXPECT_TRUE(contains_block(console, kMenuNotOk));
}

// One refining cycle of the manual mode, then the user stops each new run at once: the cycle
// counter counts on across the continuations until cycle 40, which only evaluates, and so
// does every later cycle of the call.
TEST(RefinementStops, CycleLimitAcrossContinuations) {
  SimulatedJob job(two_phase_truth(), two_phase_start());
  std::string text = script({"0", "1", "1.0", "0", "-1", "0", "1", "-3"});
  for (int cycle = 3; cycle <= 41; ++cycle) text += answers({"1", "1", "-3"});
  text += answers({"0", "-1", "-1", "4"});
  const BinaryRun run = job.run(text);
  ASSERT_EQ(run.status, 0) << run.console;
  const Lines console = run.console_lines();
  EXPECT_EQ(count_containing(console, "Before cyl"), 1) << "only cycle 1 is solved";
  const std::vector<LsLine> stops = stop_lines(console);
  ASSERT_EQ(stops.size(), 40u) << run.console;
  for (std::size_t s = 0; s < stops.size(); ++s) {
    const int cycle = static_cast<int>(s) + 2;
    EXPECT_EQ(stops[s].cycle, cycle);
    EXPECT_EQ(stops[s].nvar, 5) << "the selection of cycle 1 stays";
    EXPECT_EQ(stops[s].label, cycle < 40 ? "Terminated" : "Cycle > 40") << cycle;
    EXPECT_EQ(stop_message(console, static_cast<int>(s) + 1),
              cycle < 40 ? "  L.S. was terminated/paused." : "  L.S. was over 40 cycles !");
  }
  EXPECT_EQ(find_line(console, "  The number of cycles remained = 26"), -1);
  EXPECT_NE(find_line(console, "  The number of cycles remained = 25"), -1) << "from cycle 16 on";
  EXPECT_NE(find_line(console, "  The number of cycles remained =  1"), -1);
  EXPECT_NE(find_line(console, "  The number of cycles remained =  0"), -1);

  const Lines listing = run.listing_lines();
  const int ls_at = find_line(listing, kLsHeading);
  ASSERT_GT(ls_at, 0);
  const LsLine final_line = parse_ls(listing[static_cast<std::size_t>(ls_at + 1)]);
  EXPECT_EQ(final_line.label, "Cycle > 40");
  EXPECT_EQ(final_line.cycle, 40);
}

}  // namespace
}  // namespace vesk::testing
