// The shipped example, a measured pattern of silicon carbide (3C) and zinc, refined through
// the real program with the example's own console answers from the inputs vesk-prep
// prepared; and a pattern simulated from the refined model with counting noise, refined back
// from perturbed start values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/refinement_checks.hpp"
#include "paramfiles/profile_file.hpp"
#include "paramfiles/structure_file.hpp"
#include "state/parameter_positions.hpp"
#include "state/records.hpp"
#include "support/test_context.hpp"
#include "textio/file_names.hpp"
#include "textio/layout.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kExample = fs::path(VESK_SOURCE_DIR) / "examples/sic-zn";

// Accepted room-temperature lattice parameters (the provenance note of the pattern).
constexpr double kSicA = 4.3596;
constexpr double kZincA = 2.6648;
constexpr double kZincC = 4.9467;
// The zinc c axis this pattern shows. The ratio of the Zn 002 and 100 peak positions
// (36.45 and 38.93 deg) fixes c/a = 1.848 whatever the wavelength, zero shift or sample
// displacement, against 1.856 for the accepted values; single-peak fits of Zn 002, 100,
// 101, 102 and 112 (pseudo-Voigt on a linear background, scipy least squares, one line of
// 1.54051 A) give a = 2.669 A and c = 4.925 A. No refinement of this pattern can put c
// within 0.005 A of the accepted 4.9467.
constexpr double kZincCOfThisPattern = 4.925;

constexpr const char* kInputs[] = {"SiC_Zn.int", "ftable.d", "symope.d", "reflexa.d", "atomsa.d"};

std::string example_answers() { return slurp(kExample / "answers.txt"); }

// A private copy of the example's prepared input files.
void copy_example(const PrivateDir& dir) {
  for (const char* name : kInputs) fs::copy_file(kExample / name, dir.path() / name);
}

// Parameters and e.s.d.s of a pair of parameter files, read by the program's own readers
// (answers pick the files: "0", "1", "2" for A, B, C). The background comes out in counts.
struct Parameters {
  std::array<float, kParCount + 1> par{}, esd{};
};
Parameters read_parameter_files(Context& ctx, const PrivateDir& dir, const std::string& choice) {
  auto& file_names = ctx.file_names;
  auto& yxdata = ctx.rec.yxdata;
  auto& parame = ctx.rec.parame;
  auto& scatft = ctx.rec.scatft;
  reset_state(ctx);
  scatft.ntyp = 3;  // the example's ftable.d: Si, C, Zn
  file_names.work_dir = dir.path().string();
  yxdata.Yscale = 1.0f;
  Console console(choice + "\n" + choice + "\n");
  INOUTPRO(ctx, kModeInput, "");
  INOUTSTR(ctx, kModeInput, "");
  Parameters p;
  std::copy(std::begin(parame.par), std::end(parame.par), p.par.begin());
  std::copy(std::begin(parame.esd), std::end(parame.esd), p.esd.begin());
  return p;
}

// The final L.S. line of the listing and the weight fractions of its phase analysis.
struct Outcome {
  LsLine ls;
  std::vector<double> weight_percent;
};
Outcome outcome(const BinaryRun& run) {
  const Lines listing = run.listing_lines();
  Outcome o;
  const std::vector<LsLine> ls = ls_lines(listing);
  if (!ls.empty()) o.ls = ls.back();
  const int qpa = find_containing(listing, "Quantitative phase analysis");
  // (TR4,I4,F11.4,I5,3F10.3): the weight fraction in columns 45-54.
  for (int i = qpa + 2; qpa >= 0 && i < qpa + 4; ++i)
    o.weight_percent.push_back(field(listing[static_cast<std::size_t>(i)], 44, 10));
  return o;
}

// Expected R factor from counting statistics: sqrt((N - P) / sum of counts), with weights
// 1/counts.
double expected_r(int variables) {
  std::ifstream data(kExample / "SiC_Zn.dat");
  double two_theta = 0.0, count = 0.0, sum = 0.0;
  int n = 0;
  while (data >> two_theta >> count) {
    sum += count;
    ++n;
  }
  return std::sqrt((n - variables) / sum);
}

TEST(SicZnExample, RefinesToConvergenceNearTheKnownCells) {
  auto& ctx = test_context();
  PrivateDir dir;
  copy_example(dir);
  const BinaryRun run = run_vesk(dir.path(), example_answers());
  ASSERT_EQ(run.status, 0) << run.console;
  const Outcome o = outcome(run);
  EXPECT_TRUE(o.ls.label == "Rwp =const" || o.ls.label == "dx < 5%*sx") << "stopped as " << o.ls.label;

  // With weights 1/counts a model that leaves only counting noise gets Rwp = Re, GOF 1. The
  // phases share their peak-shape terms and have isotropic displacements, so some misfit
  // remains: GOF 1.25 is the bound (the start values give 2.5).
  const double re = expected_r(o.ls.nvar);
  EXPECT_NEAR(o.ls.re, re, 5e-5);
  EXPECT_LT(o.ls.rwp, 1.25 * re) << "Rwp " << o.ls.rwp << ", Re " << re;

  const Parameters refined = read_parameter_files(ctx, dir, "1");
  const auto value = [&](int pos) { return static_cast<double>(refined.par[static_cast<std::size_t>(pos)]); };
  EXPECT_NEAR(value(pos_cell(1, 1)), kSicA, 0.005);
  EXPECT_NEAR(value(pos_cell(2, 1)), kZincA, 0.005);
  EXPECT_NEAR(value(pos_cell(2, 3)), kZincCOfThisPattern, 0.005);
  EXPECT_GT(std::fabs(value(pos_cell(2, 3)) - kZincC), 0.015) << "the pattern's zinc c differs from the accepted";
  EXPECT_LT(std::fabs(value(pos_tj(1))), 0.05) << "zero shift (deg)";

  // The phase analysis normalises the refined scales that file B holds, not the start ones.
  ASSERT_EQ(o.weight_percent.size(), 2u);
  const double scales = value(pos_scale(1)) + value(pos_scale(2));
  EXPECT_NEAR(o.weight_percent[0], 100.0 * value(pos_scale(1)) / scales, 0.001);
  EXPECT_NEAR(o.weight_percent[1], 100.0 * value(pos_scale(2)) / scales, 0.001);
  EXPECT_GT(o.weight_percent[0], 20.0);
  EXPECT_GT(o.weight_percent[1], 20.0);

  std::cout << "  SiC + Zn: " << o.ls.label << " after " << o.ls.cycle << " cycles, Rp " << o.ls.rp
            << ", Rwp " << o.ls.rwp << ", Re " << o.ls.re << ", GOF " << o.ls.gof << "\n"
            << "  SiC a " << value(pos_cell(1, 1)) << " (" << refined.esd[pos_cell(1, 1)] << "), Zn a "
            << value(pos_cell(2, 1)) << " (" << refined.esd[pos_cell(2, 1)] << "), c " << value(pos_cell(2, 3))
            << " (" << refined.esd[pos_cell(2, 3)] << "), t0 " << value(pos_tj(1)) << " ("
            << refined.esd[pos_tj(1)] << "), wt% " << o.weight_percent[0] << " / " << o.weight_percent[1] << "\n";
}

// The records of a block of the display file: n values, ten to a record (one empty record
// for none), from line `first`; returns the line after the block.
std::size_t read_block(const Lines& lines, std::size_t first, int n, std::vector<double>& values) {
  values.clear();
  const std::size_t records = n == 0 ? 1 : static_cast<std::size_t>((n + 9) / 10);
  for (std::size_t r = 0; r < records; ++r)
    for (std::size_t c = 0; c < 10 && static_cast<int>(values.size()) < n; ++c)
      values.push_back(field(lines.at(first + r), 8 * c, 8));
  return first + records;
}

TEST(SicZnExample, SimulatedPatternRefinesBackToTheTrueValues) {
  auto& ctx = test_context();
  PrivateDir dir;
  copy_example(dir);
  ASSERT_EQ(run_vesk(dir.path(), example_answers()).status, 0);
  const Parameters truth = read_parameter_files(ctx, dir, "1");

  // The refined model's pattern: one evaluation (mode -3) leaves the calculated pattern in
  // the display file; no parameter file is written.
  const BinaryRun evaluation = run_vesk(
      dir.path(), answers({"evaluation", "SiC_Zn.int", "1", "1", "20 100", "0", "0", "-3", "0", "1",
                           "-1", "-1", "4"}));
  ASSERT_EQ(evaluation.status, 0) << evaluation.console;
  const Lines xy = BinaryRun::lines_of(evaluation.xydata);
  ASSERT_FALSE(xy.empty());
  const int flag = static_cast<int>(field(xy[0], 0, 5)), npts = static_cast<int>(field(xy[0], 5, 5));
  const int npk = static_cast<int>(field(xy[0], 10, 5)), nsod = static_cast<int>(field(xy[0], 15, 5));
  const double yscale = field(xy[0], 35, 10);
  ASSERT_EQ(flag, 1);
  ASSERT_EQ(npts, 4001);
  std::vector<double> block, calculated;
  std::size_t line = read_block(xy, 1, npk, block);
  if (nsod == 2) line = read_block(xy, line, npk, block);
  line = read_block(xy, line, npts, block);  // 2theta
  line = read_block(xy, line, npts, block);  // observed
  read_block(xy, line, npts, calculated);

  // Counts with Poisson noise around the model, in a copy of the data file.
  CountingNoise noise(20240607);
  std::vector<LayoutValue> counts;
  double top = 0.0;
  for (double y : calculated) {
    const double c = static_cast<double>(noise.poisson(y * yscale));
    counts.emplace_back(c);
    top = std::max(top, c);
  }
  std::ifstream original(dir.path() / "SiC_Zn.int");
  std::ofstream simulated(dir.path() / "sim.int");
  std::string record;
  for (int r = 0; r < 5 && std::getline(original, record); ++r) simulated << record << "\n";
  write_layout(simulated, "(10F7.0)", counts);
  simulated.close();

  // Start values off the truth: cells, zero shift, scales, overall B and texture.
  read_parameter_files(ctx, dir, "1");
  // The cells stay on their systems' constraints: the refinement moves b (and c of the
  // cubic cell) with a, it does not make them equal.
  cell(ctx, 1, 1) += 0.010f;
  cell(ctx, 1, 2) = cell(ctx, 1, 3) = cell(ctx, 1, 1);
  cell(ctx, 2, 1) -= 0.008f;
  cell(ctx, 2, 2) = cell(ctx, 2, 1);
  cell(ctx, 2, 3) += 0.012f;
  tj(ctx, 1) += 0.03f;
  scale(ctx, 1) *= 1.2f;
  scale(ctx, 2) *= 0.85f;
  oatm(ctx, 1) = 0.0f;
  oatm(ctx, 2) = 0.0f;
  xtex(ctx, 2, 1) = 1.0f;
  {
    Console console("2\n2\n");  // file C
    INOUTPRO(ctx, kModeOutput, "start");
    INOUTSTR(ctx, kModeOutput, "start");
  }

  // Refined as the example is: manual level 8 until convergence, written as files C.
  const BinaryRun run = run_vesk(
      dir.path(), answers({"simulated", "sim.int", "2", "2", "20 100", "0", "0", "-1", "8", "0", "0",
                           "1", "2", "2", "4"}));
  ASSERT_EQ(run.status, 0) << run.console;
  const Parameters refined = read_parameter_files(ctx, dir, "2");

  // The scale factors refer to the pattern normalised to its largest count.
  const double scale_units = yscale / (0.01 * top);
  struct Check {
    const char* name;
    int pos;
    double factor;
  };
  const Check checks[] = {
      {"SiC a", pos_cell(1, 1), 1.0},  {"Zn a", pos_cell(2, 1), 1.0},       {"Zn c", pos_cell(2, 3), 1.0},
      {"t0", pos_tj(1), 1.0},          {"SiC scale", pos_scale(1), scale_units},
      {"Zn scale", pos_scale(2), scale_units}, {"OATM", pos_oatm(1), 1.0},
      {"Zn texture", pos_xtex(2, 1), 1.0},
  };
  // (The overall temperature factor is one, common to both phases.)
  for (const Check& c : checks) {
    const auto p = static_cast<std::size_t>(c.pos);
    const double expected = truth.par[p] * c.factor;
    const double esd = refined.esd[p];
    ASSERT_GT(esd, 0.0) << c.name << " was not refined";
    EXPECT_LE(std::fabs(refined.par[p] - expected), 3.0 * esd)
        << c.name << ": refined " << refined.par[p] << " (" << esd << "), true " << expected;
    std::cout << "  " << c.name << ": true " << expected << ", refined " << refined.par[p] << " ("
              << esd << "), " << (refined.par[p] - expected) / esd << " e.s.d.\n";
  }
}

// Two refinements started at once, each with its fixed files in a folder of its own
// (VESK_TMPDIR), write exactly what either writes alone.
TEST(SicZnExample, TwoRunsAtOnceInTheirOwnFixedFileFoldersEqualEachAlone) {
  PrivateDir alone_dir, first_dir, second_dir;
  for (const PrivateDir* d : {&alone_dir, &first_dir, &second_dir}) copy_example(*d);
  const BinaryRun alone = run_vesk(alone_dir.path(), example_answers());
  ASSERT_EQ(alone.status, 0) << alone.console;

  const std::string first_tmp = first_dir.file("fixed"), second_tmp = second_dir.file("fixed");
  fs::create_directory(first_tmp);
  fs::create_directory(second_tmp);
  auto at_once = std::async(std::launch::async, [&] { return run_vesk_in(first_dir.path(), example_answers(), first_tmp); });
  const BinaryRun second = run_vesk_in(second_dir.path(), example_answers(), second_tmp);
  const BinaryRun first = at_once.get();

  for (const BinaryRun* run : {&first, &second}) {
    ASSERT_EQ(run->status, 0) << run->console;
    EXPECT_EQ(run->listing, alone.listing);
    EXPECT_EQ(run->xydata, alone.xydata);
  }
  for (const char* name : {"reflexb.d", "atomsb.d"}) {
    EXPECT_EQ(first_dir.read(name), alone_dir.read(name)) << name;
    EXPECT_EQ(second_dir.read(name), alone_dir.read(name)) << name;
  }
  for (const char* name : {"reservepro", "reservestr"})
    EXPECT_EQ(slurp(fs::path(first_tmp) / name), slurp(fs::path(second_tmp) / name)) << name;
  EXPECT_FALSE(fs::exists(first_dir.path() / "vesk.txt")) << "the fixed files stay in their folder";
}

}  // namespace
}  // namespace vesk::testing
