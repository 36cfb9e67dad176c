// Measured patterns nobody on the project wrote (tests/data/real/MANIFEST names each one's
// origin), prepared by vesk-prep and refined by the console program as a user would, the
// refined cell checked against the literature.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/private_dir.hpp"
#include "vesk/refinement.hpp"
#include "support/run_binary.hpp"
#ifdef VESK_SEQ_BINARY
#include "results_table.hpp"
#endif

namespace vesk::testing {
namespace {

const std::string kReal = std::string(VESK_SOURCE_DIR) + "/tests/data/real/";

// LaB6, NIST SRM 660a certificate: a = 4.1569162(97) A at 22.5 C, measured with the Cu
// K-alpha1 wavelength 1.5405929 A. vesk-prep's Cu doublet takes Bearden's 1.540562 A, which
// scales every refined edge by 1.540562 / 1.5405929 (-0.00008 A here).
constexpr double kLab6A = 4.1569162 * 1.540562 / 1.5405929;
// Ordered Cu3Au (L1_2): a = 3.749 A at room temperature, the value of the handbooks of
// intermetallic phases (Pearson's Handbook of Crystallographic Data for Intermetallic Phases;
// their values lie within 3.747 ... 3.751 A). The file records the wavelength 1.540600 A of
// the same scale as the handbooks'.
constexpr double kCu3AuA = 3.749;
// CeO2, NIST SRM 674b certificate: a = 5.411651(10) A at 22.5 C. The synchrotron pattern
// records its wavelength to four figures only (4.066e-11 m), which leaves the scale of every
// edge uncertain by 1.2e-4 of itself (0.0007 A). The 2theta scale comes from the detector
// geometry of the calibration the header records, so the cell also checks that calibration.
constexpr double kCeO2A = 5.411651;
// Y2Mn2O7 pyrochlore: a = 9.901 A at room temperature (Subramanian et al., J. Solid State
// Chem. 72 (1988) 24). The authors' own calculated curve, exported beside the counts of the
// pattern below, refines here to 9.8973(11) A: their refinement and ours of the observed
// counts, 9.8931(13) A, agree within about 3 e.s.d.s, both below the literature edge.
constexpr double kY2Mn2O7A = 9.901;
// Anglesite, PbSO4: a = 8.480, b = 5.398, c = 6.958 A, each within 0.002 A (Miyake et al.,
// Am. Mineral. 63 (1978) 506). The pattern is the X-ray one of the IUCr Rietveld round robin
// on PbSO4 (Hill, J. Appl. Cryst. 25 (1992) 589).
constexpr std::array<double, 3> kPbSO4Cell = {8.480, 5.398, 6.958};

constexpr std::array<double, 3> cubic(double a) { return {a, a, a}; }

// The console's answers from the mode of refinement on: every parameter but the structural
// ones refined together to convergence (manual mode), or the automatic mode, which frees
// them group by group; then the overall temperature factor left as it is, file B for both
// parameter files, and the end of the job.
constexpr const char* kAllButStructureAtOnce = "-1\n8\n0\n0\n1\n1\n1\n4\n";
constexpr const char* kAutomatic = "0\n0\n1\n1\n1\n4\n";

::testing::AssertionResult Holds(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" does not hold \"" << part << "\"";
}

// The value and e.s.d. under a label of a parameter file (labels right-aligned in 12
// columns, the values on the next line and their e.s.d.s on the one after).
std::pair<double, double> file_parameter(const std::string& text, const std::string& heading, int column) {
  const auto at = text.find(heading);
  if (at == std::string::npos) return {NAN, NAN};
  std::istringstream in(text.substr(text.find('\n', at) + 1));
  std::string values, esds;
  std::getline(in, values);
  std::getline(in, esds);
  const auto nth = [column](const std::string& line) {
    std::istringstream fields(line);
    double v = NAN;
    for (int i = 0; i <= column; ++i) fields >> v;
    return v;
  };
  return {nth(values), nth(esds)};
}

// vesk-prep run in `dir` as a user runs it; what it said.
std::string prepare(const PrivateDir& dir, const std::string& options, const std::string& pattern,
                    const std::string& cif) {
  const std::string command = "cd '" + dir.path().string() + "' && '" + VESK_PREP_BINARY + "' " + options +
                              " --pattern '" + kReal + pattern + "' '" + kReal + cif + "' > prep.txt 2>&1";
  const int status = std::system(command.c_str());
  const std::string said = slurp(dir.path() / "prep.txt");
  EXPECT_EQ(status, 0) << said;
  return said;
}

struct RealCase {
  const char* pattern;
  const char* cif;
  const char* prep_options;       // beyond --pattern
  const char* range;              // the console's 2theta range
  std::vector<std::string> said;  // what vesk-prep must say of the file
  std::array<double, 3> cell;     // a, b, c in A, the literature's
  double tolerance;               // A: sample displacement, which the prepared model leaves
                                  // unrefined, and the specimen's temperature and state
  const char* refinement = kAllButStructureAtOnce;
};

TEST(RealData, PatternsPrepareAndRefineToTheLiteratureCells) {
  const RealCase cases[] = {
      {"LaB6_d500_si_psd.xye.gz", "LaB6.cif", "--wavelength Cu", "10 150",
       {"Pattern: 17381 points", "the sigma column of the pattern is not used", "the counts are not whole numbers",
        "6 of the 17381 points have counts of 0 or below: VESK leaves them out"},
       cubic(kLab6A), 0.0005},
      {"Cu3Au-2.raw", "Cu3Au.cif", "", "22 100",
       {"Pattern: 3901 points", "read as Siemens/Bruker RAW",
        "the file records K-alpha2 1.544390 A with I2/I1 0.5: both lines are used"},
       cubic(kCu3AuA), 0.004},
      {"CeO2_Pilatus1M.xy", "CeO2.cif", "--wavelength 0.4066", "6.5 30.5",
       {"Pattern: 1512 points", "Radiation: lambda1 0.406600", "the counts are not whole numbers"},
       cubic(kCeO2A), 0.0008},
      // A laboratory pattern with no internal standard: a specimen displacement of a tenth of
      // a millimetre on a 200 ... 250 mm goniometer moves the lines by up to 0.05 deg, which
      // a zero shift absorbs only in part over 10 ... 60 deg, about 1e-3 of the edge; the
      // Mn2O3 and Y2O3 lines the one-phase model leaves out lie beside the strongest ones.
      {"PKT-3-103-3_Y2Mn2O7_FlowO2_650_24.txt", "Y2Mn2O7.cif", "--wavelength Cu --columns 1,2", "10.1 60",
       {"Pattern: 2448 points", "2theta range: 10.000 ... 60.005 deg", "read as columns 1,2 as 2theta, counts"},
       cubic(kY2Mn2O7A), 0.012},
      // GSAS raw data of a Cu tube's doublet, 10 ... 160 deg. All the profile parameters
      // freed at once from the prepared start diverge at the third cycle on this range; the
      // automatic mode's stages converge, as a user would refine it.
      {"PBSO4.xra", "PbSO4.cif", "--wavelength Cu", "10.1 159.9",
       {"read as GSAS raw data (STD)", "Pattern: 6001 points", "2theta range: 10.000 ... 160.000 deg"},
       kPbSO4Cell, 0.003, kAutomatic},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    PrivateDir dir;
    const std::string said = prepare(dir, c.prep_options, c.pattern, c.cif);
    for (const std::string& part : c.said) EXPECT_TRUE(Holds(said, part));

    std::string data = c.pattern;
    data = data.substr(0, data.find('.')) + ".int";
    const BinaryRun run =
        run_vesk(dir.path(), std::string("real data\n") + data + "\n0\n0\n" + c.range + "\n0\n0\n" + c.refinement);
    ASSERT_EQ(run.status, 0) << run.console;
    const auto heading = run.listing.rfind("  L.S.      Ncyl");
    ASSERT_NE(heading, std::string::npos);
    const std::string ls = run.listing.substr(run.listing.find('\n', heading) + 1, 80);
    EXPECT_TRUE(Holds(ls, "Rwp =const") || Holds(ls, "dx < 5%*sx")) << ls;

    const std::string refined = slurp(dir.path() / "reflexb.d");
    for (int edge = 0; edge < 3; ++edge) {
      const auto [value, esd] = file_parameter(refined, "           a           b           c", edge);
      EXPECT_NEAR(value, c.cell[edge], c.tolerance) << "refined edge " << "abc"[edge] << " = " << value;
      // A cubic cell refines a alone; b and c follow it with no e.s.d. of their own.
      if (edge == 0 || c.cell[edge] != c.cell[0]) {
        EXPECT_GT(esd, 0.0) << "abc"[edge];
      }
    }
  }
}

// Every real pattern refined by the library from vesk-prep's start with no hand choice:
// refine_staged() reaches the minimum a crystallographer reaches by staging the refinement by
// hand (the manual levels 0 ... 7 one after another, each to convergence, the lowest-Rwp
// state taken back after a divergence): Rwp within 1 % and every edge within its e.s.d. On
// the PbSO4, fluorapatite and ZnO + In2O3 patterns all those parameters freed at once fail,
// which is why staging matters.
TEST(RealData, StagedRefinementReachesTheHandStagedMinimumFromThePreparedStart) {
  const struct {
    const char* pattern;
    std::string cifs;  // as prepare() names them: the second and later each after "' '" and the folder
    const char* prep_options;
    std::array<float, 2> range;
    bool level8_fails;  // diverges or meets a singular matrix
  } cases[] = {
      {"PBSO4.xra", "PbSO4.cif", "--wavelength Cu", {10.1f, 159.9f}, true},
      {"LaB6_d500_si_psd.xye.gz", "LaB6.cif", "--wavelength Cu", {10.0f, 150.0f}, false},
      {"Cu3Au-2.raw", "Cu3Au.cif", "", {22.0f, 100.0f}, false},
      {"CeO2_Pilatus1M.xy", "CeO2.cif", "--wavelength 0.4066", {6.5f, 30.5f}, false},
      {"PKT-3-103-3_Y2Mn2O7_FlowO2_650_24.txt", "Y2Mn2O7.cif", "--wavelength Cu --columns 1,2", {10.1f, 60.0f}, false},
      {"insitu-Na2CO3-Mn2O3-YCl3/25.xye.gz", "Mn2O3.cif", "--wavelength 0.2413", {3.0f, 15.8f}, false},
      {"insitu-Na2CO3-Mn2O3-YCl3/89.xye.gz", "Mn2O3.cif", "--wavelength 0.2413", {3.0f, 15.8f}, false},
      // Two laboratory patterns where level 8 at once fails: fluorapatite (diverges at the
      // fourth cycle) and a weighed ZnO + In2O3 mixture, 40 : 60 wt % (after the first cycle
      // no calculated peak rises above the background: a singular matrix).
      {"FAP.XRA", "FAP.cif", "--wavelength Cu", {15.1f, 130.0f}, true},
      {"ZnO_0p4006-In2O3_0p6008--8min.xrdml", "ZnO.cif' '" + kReal + "In2O3.cif", "", {15.0f, 99.9f}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    PrivateDir dir;
    prepare(dir, c.prep_options, c.pattern, c.cifs);
    std::string stem = std::filesystem::path(c.pattern).filename().string();
    stem = stem.substr(0, stem.find('.'));
    Job job;
    job.data_file = (dir.path() / (stem + ".int")).string();
    job.ftable = (dir.path() / "ftable.d").string();
    job.symope = (dir.path() / "symope.d").string();
    job.profile_file = (dir.path() / "reflexa.d").string();
    job.structure_file = (dir.path() / "atomsa.d").string();
    job.range_deg = c.range;

    Refinement at_once(job);
    Selection level8;
    level8.level = 8;
    const Stop at_once_stop = at_once.refine(level8).stop;
    EXPECT_EQ(at_once_stop == Stop::diverged || at_once_stop == Stop::singular, c.level8_fails);

    Refinement by_hand(job);
    Results hand;
    for (int level = 0; level <= 7; ++level) {
      Selection selection;
      selection.level = level;
      hand = by_hand.refine(selection);
      if (hand.stop == Stop::diverged || hand.stop == Stop::singular) {
        by_hand.restore_best();
        hand = by_hand.evaluate();
      }
    }

    Refinement staged_refinement(job);
    const Results staged = staged_refinement.refine_staged();
    EXPECT_TRUE(staged.stop == Stop::converged || staged.stop == Stop::rwp_constant);
    EXPECT_LE(staged.Rwp, 1.01f * hand.Rwp) << "by hand " << hand.Rwp;
    ASSERT_EQ(staged.components.size(), hand.components.size());
    for (std::size_t k = 0; k < hand.components.size(); ++k)
      for (std::size_t edge = 0; edge < 3; ++edge) {
        const Component& h = hand.components[k];
        const float esd = h.cell_esd[edge] > 0 ? h.cell_esd[edge] : h.cell_esd[0];
        EXPECT_NEAR(staged.components[k].cell[edge], h.cell[edge], esd) << "phase " << k + 1 << " " << "abc"[edge];
        EXPECT_GT(staged.components[k].cell_esd[0], 0.0f) << "the e.s.d.s of the final state";
      }
    for (const StageReport& stage : staged.stages) EXPECT_TRUE(stage.held.empty()) << stage.name << ": " << stage.held[0];
  }
}

// Real files of formats whose pattern is not refined here: the UXD sample is not named by
// phase (a phase is given only for vesk-prep to run), and the GSAS pattern is a neutron
// one, which an X-ray model would fit with the wrong scattering lengths.
TEST(RealData, FilesOfMoreFormatsPrepareWithTheirWavelengthsPointsAndRange) {
  const struct {
    const char* pattern;
    const char* cif;
    const char* options;
    std::vector<std::string> said;
  } cases[] = {
      {"BT86_.UXD", "LaB6.cif", "",
       {"read as Bruker Diffrac-AT UXD", "Radiation: lambda1 1.540600, lambda2 1.544390, I2/I1 0.500",
        "Pattern: 2374 points", "2theta range: 3.000 ... 40.000 deg",
        "1541 points are written with too few decimals to show the equal steps of 0.0155921 deg"}},
      {"al2o3001.gsa", "Al2O3.cif", "--wavelength 1.5402",
       {"read as GSAS raw data (ESD)", "Radiation: lambda1 1.540200", "Pattern: 3300 points",
        "2theta range: 3.000 ... 167.950 deg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    PrivateDir dir;
    const std::string said = prepare(dir, c.options, c.pattern, c.cif);
    for (const std::string& part : c.said) EXPECT_TRUE(Holds(said, part));
  }
}

// An in-situ series: Na2CO3, Mn2O3 and YCl3 heated at 10 C/min in oxygen on a synchrotron
// beamline (0.2413 A, the wavelength of the data's authors), four patterns between 101 and
// 315 C, the last two with the first products (NaCl, YOCl) as minor phases. Only the
// bixbyite Mn2O3 is modelled. Its cell must grow with the temperature, and lie near the
// authors' sequential refinement of every phase (their cell volumes, a = V^(1/3)); the
// tolerance allows for the lines of the phases left out, which leave each edge uncertain by
// about 0.003 A (its e.s.d.).
TEST(RealData, AnInSituSeriesRefinesAndTheCellGrowsOnHeating) {
#ifndef VESK_SEQ_BINARY
  GTEST_SKIP() << "vesk-seq is not built";
#else
  const struct {
    const char* pattern;
    double celsius;     // the authors' temperature of the scan
    double volume_a3;   // the authors' Mn2O3 cell volume
  } scans[] = {{"25.xye.gz", 101.0, 835.7557707},
               {"49.xye.gz", 180.5, 835.9672676},
               {"73.xye.gz", 261.6, 838.9543549},
               {"89.xye.gz", 315.2, 839.4627398}};
  const std::string folder = kReal + "insitu-Na2CO3-Mn2O3-YCl3/";
  PrivateDir dir;
  prepare(dir, "--wavelength 0.2413", "insitu-Na2CO3-Mn2O3-YCl3/25.xye.gz", "Mn2O3.cif");
  std::string patterns;
  for (const auto& scan : scans) patterns += " '" + folder + scan.pattern + "'";
  const std::string command = "cd '" + dir.path().string() + "' && mkdir -p tmp && VESK_TMPDIR=tmp '" +
                              VESK_SEQ_BINARY + "' --wavelength 0.2413 --range 3 15.8" + patterns +
                              " < /dev/null > seq.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << slurp(dir.path() / "seq.txt");

  const std::vector<seq::Row> rows =
      seq::table_rows(seq::parse_table(slurp(dir.path() / "series" / "results.tsv"), "results.tsv"));
  ASSERT_EQ(rows.size(), std::size(scans));
  double previous_a = 0.0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& scan = scans[i];
    SCOPED_TRACE(scan.pattern);
    const std::string status = rows[i].cell("status");
    EXPECT_TRUE(status == "converged" || status == "rwp-constant") << status;
    ASSERT_FALSE(rows[i].cell("c1.a").empty());
    const double a = std::stod(rows[i].cell("c1.a"));
    EXPECT_NEAR(a, std::cbrt(scan.volume_a3), 0.006) << "at " << scan.celsius << " C";
    EXPECT_GT(a, previous_a) << "at " << scan.celsius << " C";
    previous_a = a;
  }
#endif
}

}  // namespace
}  // namespace vesk::testing
