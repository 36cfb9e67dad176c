// Which structure a CIF states: a space-group symbol that names another group than the
// operations listed is refused naming both (gemmi, the oracle here, follows the symbol and
// places 4 Cu in the Fm-3m cell where the operations place 1); a symbol of the same group in
// another setting follows the operations. A file of several structure blocks: FILE.cif:BLOCK
// chooses one; a refinement's CIF, which lists its phases, gives each as a phase in file
// order, said; several structures without that list are refused naming the blocks.
#include <gtest/gtest.h>

#include <gemmi/cif.hpp>
#include <gemmi/symmetry.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "job.hpp"
#include "phase.hpp"
#include "prep_error.hpp"
#include "support/private_dir.hpp"

namespace vesk::prep {
namespace {

using vesk::testing::PrivateDir;

::testing::AssertionResult Holds(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" does not hold \"" << part << "\"";
}

std::string refusal(const std::string& argument) {
  try {
    read_phases(argument);
  } catch (const PrepError& e) {
    return e.what();
  }
  return "";
}

// A block of one site with the symbol, number and operations given (empty: left out).
std::string block(const std::string& name, double a, const std::string& symbol, const std::string& number,
                  const std::vector<std::string>& ops, const std::string& site) {
  std::string text = "data_" + name + "\n_cell_length_a " + std::to_string(a) + "\n_cell_length_b " +
                     std::to_string(a) + "\n_cell_length_c " + std::to_string(a) +
                     "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
  if (!symbol.empty()) text += "_space_group_name_H-M_alt '" + symbol + "'\n";
  if (!number.empty()) text += "_space_group_IT_number " + number + "\n";
  if (!ops.empty()) {
    text += "loop_\n_space_group_symop_operation_xyz\n";
    for (const std::string& op : ops) text += "'" + op + "'\n";
  }
  text += "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
          "_atom_site_fract_z\n" + site + "\n";
  return text;
}

TEST(CifStructures, ASymbolAndOperationsOfTwoGroupsAreRefusedNamingBoth) {
  PrivateDir dir;
  dir.write("cu.cif", block("cu", 3.615, "F m -3 m", "225", {"x,y,z"}, "Cu1 Cu 0 0 0"));
  // The oracle: the symbol's group puts 4 atoms where the one operation puts 1.
  const gemmi::SpaceGroup* symbol_group = gemmi::find_spacegroup_by_name("F m -3 m");
  ASSERT_NE(symbol_group, nullptr);
  EXPECT_EQ(symbol_group->operations().order(), 192);
  const std::string message = refusal(dir.file("cu.cif"));
  EXPECT_TRUE(Holds(message, "the space-group symbol \"F m -3 m\" (F m -3 m, No. 225, 192 operations) and the "
                             "1 symmetry operations listed (those of P 1, No. 1) disagree"));
  EXPECT_TRUE(Holds(message, "correct the symbol or the operations"));

  // Two groups of the same order: P 2/m against the operations of P 21/c, four each. The
  // groups are compared, not their numbers of operations.
  dir.write("p2m.cif", block("m", 6.0, "P 1 2/m 1", "", {"x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y+1/2,z+1/2"},
                             "Cl1 Cl 0.1 0.2 0.3"));
  EXPECT_TRUE(Holds(refusal(dir.file("p2m.cif")), "the space-group symbol \"P 1 2/m 1\" (P 1 2/m 1, No. 10, 4 "
                                                   "operations) and the 4 symmetry operations listed (those of "
                                                   "P 1 21/c 1, No. 14) disagree"));

  // The number alone disagrees the same way.
  dir.write("n.cif", block("n", 3.615, "", "221", {"x,y,z"}, "Cu1 Cu 0 0 0"));
  EXPECT_TRUE(Holds(refusal(dir.file("n.cif")), "the space-group number 221 (P m -3 m, No. 221"));

  // P 21/c over the operations of P 1 21/n 1: one group type; the operations are followed.
  dir.write("p21n.cif", block("m", 6.0, "P 21/c", "14", {"x,y,z", "-x+1/2,y+1/2,-z+1/2", "-x,-y,-z", "x+1/2,-y+1/2,z+1/2"},
                              "Cl1 Cl 0.1 0.2 0.3"));
  const std::vector<Phase> p21n = read_phases(dir.file("p21n.cif"));
  ASSERT_EQ(p21n.size(), 1u);
  EXPECT_EQ(p21n[0].number, 14);
  EXPECT_EQ(p21n[0].symbol, "P21/n");
  bool told = false;
  for (const std::string& note : p21n[0].notes) told |= Holds(note, "the operations are used");
  EXPECT_TRUE(told);

  // Symbol and operations of one group: no word.
  dir.write("ok.cif", block("ok", 3.615, "P -1", "2", {"x,y,z", "-x,-y,-z"}, "Cu1 Cu 0.1 0.2 0.3"));
  const std::vector<Phase> ok = read_phases(dir.file("ok.cif"));
  for (const std::string& note : ok[0].notes) EXPECT_FALSE(Holds(note, "operations"));
}

TEST(CifStructures, BlocksAreChosenOrTakenAsThePhasesOfOneRefinement) {
  PrivateDir dir;
  const std::string sic = block("SiC", 4.3596, "F -4 3 m", "", {}, "Si1 Si 0 0 0\nC1 C 0.25 0.25 0.25");
  const std::string cu = block("Cu_metal", 3.615, "F m -3 m", "", {}, "Cu1 Cu 0 0 0");
  // A collection of two structures.
  dir.write("two.cif", sic + cu);
  const std::string two = refusal(dir.file("two.cif"));
  EXPECT_TRUE(Holds(two, "holds 2 structure blocks (SiC, Cu_metal) and no list of the phases of one refinement"));
  EXPECT_TRUE(Holds(two, "name the block to use, as " + dir.file("two.cif") + ":SiC"));

  const std::vector<Phase> chosen = read_phases(dir.file("two.cif") + ":cu_METAL");
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].name, "Cu_metal");
  EXPECT_NEAR(chosen[0].cell[0], 3.615, 1e-9);
  EXPECT_TRUE(Holds(refusal(dir.file("two.cif") + ":Zn"), "has no block Zn; its structure blocks: SiC, Cu_metal"));

  // A refinement's CIF: a block of the refinement listing the phases, the phases, a pattern block.
  const std::string refinement =
      "data_refinement\n_pd_block_id refinement\nloop_\n_pd_phase_id\n_pd_phase_block_id\n1 SiC\n2 Cu_metal\n";
  const std::string pattern = "data_pattern\nloop_\n_pd_meas_2theta_scan\n_pd_meas_counts_total\n20 5\n20.02 6\n";
  dir.write("fit.cif", refinement + sic + cu + pattern);
  PrepOptions o;
  o.cifs = {dir.file("fit.cif")};
  o.wavelength = "Cu";
  o.lo = 20.0;
  o.hi = 100.0;
  o.has_range = true;
  o.output_dir = dir.path().string();
  const Prepared job = prepare(o);
  ASSERT_EQ(job.phases.size(), 2u);
  EXPECT_EQ(job.phases[0].number, 216);
  EXPECT_EQ(job.phases[1].number, 225);
  EXPECT_EQ(job.phases[1].file, dir.file("fit.cif") + ":Cu_metal");
  EXPECT_TRUE(Holds(summary(job), "lists the phases of one refinement: each structure block is taken, in file "
                                  "order: phase 1 is block SiC, phase 2 is block Cu_metal"));
  EXPECT_TRUE(Holds(refusal(dir.file("fit.cif") + ":pattern"), "block pattern holds no structure"));
}

// The CIF vesk-cif writes (a refinement block listing its phases, a block per phase, a pattern
// block) given back whole gives both phases of the example in their order.
TEST(CifStructures, TheCifOfARefinementGivesBackItsPhases) {
  const std::filesystem::path vesk_cif =
      std::filesystem::path(VESK_PREP_BINARY).parent_path().parent_path() / "vesk-cif" / "vesk-cif";
  if (!std::filesystem::exists(vesk_cif)) GTEST_SKIP() << vesk_cif << " is not built";
  PrivateDir dir;
  const std::string example = std::string(VESK_SOURCE_DIR) + "/examples/sic-zn/";
  const std::string command = "cd '" + example + "' && '" + vesk_cif.string() +
                              "' --data SiC_Zn.int --profile reflexa.d --structure atomsa.d --phase-cif SiC.cif "
                              "Zn.cif -o '" + dir.file("whole.cif") + "' > '" + dir.file("out.txt") + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<Phase> phases = read_phases(dir.file("whole.cif"));
  ASSERT_EQ(phases.size(), 2u);
  EXPECT_EQ(phases[0].number, 216);
  EXPECT_EQ(phases[1].number, 194);
  EXPECT_EQ(read_phases(dir.file("whole.cif") + ":" + phases[1].name).at(0).number, 194);
}

}  // namespace
}  // namespace vesk::prep
