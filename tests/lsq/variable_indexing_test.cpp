// ASSIGN: cell ties by crystal system, ties within and between components, atom ties and
// copies, nprof, refused codes and selections, and the exact printout.
#include "lsq/variable_indexing.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include <string>
#include <vector>

#include "state/crystal_system.hpp"
#include "state/parameter_positions.hpp"
#include "state/records.hpp"
#include "support/private_dir.hpp"
#include "support/test_context.hpp"

namespace vesk {
namespace {

using testing::Console;

int assign(Context& ctx, int struc = 1) {
  int nvar = -1;
  ASSIGN(ctx, 1, 0, nvar, struc);
  return nvar;
}

std::vector<int> cell_vars(Records& rec, int c) {
  auto& psele = rec.psele;
  std::vector<int> v;
  for (int m = 1; m <= 6; ++m) v.push_back(psele.ipar[pos_cell(c, m)]);
  return v;
}

TEST(Assign, CellTiesOfEveryCrystalSystem) {
  auto& ctx = test_context();
  auto& modelp = ctx.rec.modelp;
  auto& psele = ctx.rec.psele;
  // Written by hand from the cell of each crystal system: a, b, c, alpha, beta, gamma with
  // b0 as variable 1, so the cell starts at 2; an entry equal to the one before it shares its
  // variable, a right angle or the hexagonal 120 degrees is fixed (0).
  struct Case {
    int laue;
    std::vector<int> vars;
    int free;  // independent cell parameters
  };
  const Case cases[] = {
      {1, {2, 3, 4, 5, 6, 7}, 6},   // triclinic
      {2, {2, 3, 4, 0, 0, 5}, 4},   // monoclinic, gamma free
      {3, {2, 3, 4, 0, 5, 0}, 4},   // monoclinic, beta free
      {4, {2, 3, 4, 0, 0, 0}, 3},   // orthorhombic
      {5, {2, 2, 3, 0, 0, 0}, 2},   // tetragonal 4/m
      {6, {2, 2, 3, 0, 0, 0}, 2},   // tetragonal 4/mmm
      {7, {2, 2, 3, 0, 0, 0}, 2},   // trigonal -3, hexagonal axes
      {8, {2, 2, 3, 0, 0, 0}, 2},   // trigonal -3m1, hexagonal axes
      {9, {2, 2, 3, 0, 0, 0}, 2},   // trigonal -31m, hexagonal axes
      {10, {2, 2, 2, 3, 3, 3}, 2},  // trigonal -3, rhombohedral axes
      {11, {2, 2, 2, 3, 3, 3}, 2},  // trigonal -3m, rhombohedral axes
      {12, {2, 2, 3, 0, 0, 0}, 2},  // hexagonal 6/m
      {13, {2, 2, 3, 0, 0, 0}, 2},  // hexagonal 6/mmm
      {14, {2, 2, 2, 0, 0, 0}, 1},  // cubic m-3
      {15, {2, 2, 2, 0, 0, 0}, 1},  // cubic m-3m
  };
  for (const Case& c : cases) {
    Console console;
    reset_state(ctx);
    modelp.ncom = 1;
    modelp.laue[1] = c.laue;
    psele.ipar[pos_bj(1)] = 1;
    psele.ipar[pos_cell(1, 1)] = 1;
    psele.ipar[pos_cell(1, 4)] = 5;  // whatever the other codes were
    const int nvar = assign(ctx);
    EXPECT_EQ(cell_vars(ctx, 1), c.vars) << "laue " << c.laue;
    EXPECT_EQ(nvar, 1 + c.free) << "laue " << c.laue;
    EXPECT_EQ(independent_cell_parameters(c.laue), c.free) << "laue " << c.laue;
    EXPECT_EQ(psele.nprof, 1);
  }
  // A fixed edge a fixes the whole cell, whatever stands in the other entries.
  Console console;
  reset_state(ctx);
  modelp.ncom = 1;
  modelp.laue[1] = 1;
  psele.ipar[pos_cell(1, 2)] = 7;
  psele.ipar[pos_cell(1, 5)] = 1;
  EXPECT_EQ(assign(ctx), 0);
  EXPECT_EQ(cell_vars(ctx, 1), std::vector<int>(6, 0));
}

// Ties within a component (9) and to earlier components (k), in one table.
TEST(Assign, TiesWithinAndBetweenComponents) {
  auto& ctx = test_context();
  auto& modelp = ctx.rec.modelp;
  auto& psele = ctx.rec.psele;
  Console console;
  reset_state(ctx);
  modelp.ncom = 3;
  modelp.ntrm = 2;
  for (int c = 1; c <= 3; ++c) {
    psele.ipar[pos_fwhm(c, 1)] = c == 1 ? 1 : 2;  // U shared down the chain (nfwh = 3)
    psele.ipar[pos_aem(c, 1)] = 1;                // eL0
    psele.ipar[pos_aem(c, 3)] = 9;                // eH0 -> eL0
    psele.ipar[pos_scale(c)] = 1;
  }
  psele.ipar[pos_oatm(1)] = 1;
  psele.ipar[pos_oatm(3)] = 3;  // to component 1
  psele.ipar[pos_bj(1)] = psele.ipar[pos_bj(2)] = 1;
  psele.ipar[kPosE] = 4;        // any positive global code is a new variable
  EXPECT_EQ(assign(ctx), 11);
  EXPECT_EQ(psele.ipar[kPosE], 3);
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(psele.ipar[pos_fwhm(c, 1)], 4);
  EXPECT_EQ(psele.ipar[pos_aem(1, 1)], 5);
  EXPECT_EQ(psele.ipar[pos_aem(1, 3)], 5);
  EXPECT_EQ(psele.ipar[pos_aem(2, 3)], psele.ipar[pos_aem(2, 1)]);
  EXPECT_EQ(psele.ipar[pos_oatm(3)], psele.ipar[pos_oatm(1)]);
}

// Each variable is named by the first parameter carrying it, with the label of the parameter
// tables, or the entry's own name where the file left the label blank.
TEST(Assign, VariableLabels) {
  auto& ctx = test_context();
  auto& modelp = ctx.rec.modelp;
  auto& crystd = ctx.rec.crystd;
  auto& stpara = ctx.rec.stpara;
  auto& psele = ctx.rec.psele;
  Console console;
  reset_state(ctx);
  modelp.ncom = 2;
  modelp.laue[1] = 14;
  stpara.natm[2] = 2;
  stpara.atnam[2][2].set("Zn");
  crystd.lab_tj[1].set("   t0");
  crystd.lab_cell[1].set("    a");
  crystd.lab_fwhm[1].set("    U");
  crystd.lab_atom[2].set("    x");
  psele.ipar[pos_tj(1)] = 1;
  psele.ipar[pos_cell(1, 1)] = 1;
  psele.ipar[pos_fwhm(1, 1)] = 1;
  psele.ipar[pos_fwhm(2, 1)] = 2;  // U of component 2 tied to component 1
  psele.ipar[pos_aem(2, 1)] = 1;
  psele.iatp[2][2][2] = 1;
  psele.iatp[2][2][3] = 2;         // y tied to x
  ASSERT_EQ(assign(ctx), 5);
  const std::vector<std::string> expected = {
      "", "t0", "a of component 1", "U of component 1", "eL0 of component 2",
      "x of atom 2 (Zn) of component 2", ""};
  for (int v = 0; v <= 6; ++v) EXPECT_EQ(variable_label(ctx, v), expected[static_cast<size_t>(v)]) << v;
}

TEST(Assign, NprofOnlyWhenSomethingBeyondTheBackground) {
  auto& ctx = test_context();
  auto& modelp = ctx.rec.modelp;
  auto& psele = ctx.rec.psele;
  struct Case {
    int ntrm;
    std::vector<int> global_codes;
    int nprof;
  };
  const Case cases[] = {
      {3, {1, 1, 1}, 0},
      {3, {1, 0, 1, 0, 1}, 1},     // b4 lies beyond the ntrm background terms
      {6, {0, 0, 0, 0, 0, 0}, 0},  // nothing at all
      {2, {0, 0, 0, 0, 0, 0, 1}, 1},
  };
  for (const Case& c : cases) {
    Console console;
    reset_state(ctx);
    modelp.ncom = 1;
    modelp.ntrm = c.ntrm;
    for (size_t m = 0; m < c.global_codes.size(); ++m) psele.ipar[m + 1] = c.global_codes[m];
    assign(ctx);
    EXPECT_EQ(psele.nprof, c.nprof);
  }
}

// Atoms: new variables, ties to earlier parameters with either sign, copies of earlier
// atoms, and everything fixed when the structure takes no part.
TEST(Assign, AtomTiesCopiesAndStruc) {
  auto& ctx = test_context();
  auto& modelp = ctx.rec.modelp;
  auto& stpara = ctx.rec.stpara;
  auto& psele = ctx.rec.psele;
  auto scene = [&] {
    reset_state(ctx);
    modelp.ncom = 1;
    modelp.laue[1] = 14;
    stpara.natm[1] = 3;
    const int codes[4][6] = {{}, {0, 1, 1, -2, 3, 1}, {0, 0, 1, 1, 1, 0}, {}};
    for (int a = 1; a <= 3; ++a)
      for (int q = 1; q <= 5; ++q) psele.iatp[1][a][q] = codes[a][q];
    stpara.nr[1][3] = 2;  // atom 3 copies atom 2
  };
  Console console;
  scene();
  EXPECT_EQ(assign(ctx, 1), 6);
  const int expected[4][6] = {{}, {0, 1, 2, 2, 2, 3}, {0, 0, 4, 5, 6, 0}, {0, 0, 4, 5, 6, 0}};
  for (int a = 1; a <= 3; ++a)
    for (int q = 1; q <= 5; ++q) EXPECT_EQ(psele.iatp[1][a][q], expected[a][q]) << a << q;

  scene();
  EXPECT_EQ(assign(ctx, 0), 0);
  for (int a = 1; a <= 3; ++a)
    for (int q = 1; q <= 5; ++q) EXPECT_EQ(psele.iatp[1][a][q], 0);
  EXPECT_NE(console.text().find("  sp   0   0   0   0   0       0   0   0   0   0       0   0   0   0   0    \n"),
            std::string::npos);
}

// Codes outside the table are reported and their parameter kept fixed; they never become
// variable numbers.
TEST(Assign, CodesOutsideTheTableAreRefused) {
  auto& ctx = test_context();
  auto& modelp = ctx.rec.modelp;
  auto& stpara = ctx.rec.stpara;
  auto& psele = ctx.rec.psele;
  struct Case {
    const char* what;
    std::function<void()> set;
    const char* message;
    int* entry;
  };
  const Case cases[] = {
      {"negative global", [&] { psele.ipar[pos_tj(1)] = -1; },
       " ! Selection code -1 of t0 refers to no earlier parameter; it stays fixed.\n",
       &psele.ipar[pos_tj(1)]},
      {"negative component", [&] { psele.ipar[pos_fwhm(2, 2)] = -2; },
       " ! Selection code -2 of V of component 2 refers to no earlier parameter; it stays fixed.\n",
       &psele.ipar[pos_fwhm(2, 2)]},
      {"tie to no component", [&] { psele.ipar[pos_scale(1)] = 2; },
       " ! Selection code 2 of scale of component 1 refers to no earlier parameter; it stays fixed.\n",
       &psele.ipar[pos_scale(1)]},
      {"tie to a missing texture entry", [&] { psele.ipar[pos_xtex(2, 3)] = 2; },
       " ! Selection code 2 of texture 3 of component 2 refers to no earlier parameter; it stays fixed.\n",
       &psele.ipar[pos_xtex(2, 3)]},
      // The lowest integer, as the full-manual dialogue reads it: refused like any other, and
      // no tie is worked out from it (c - k + 1 and |k| overflow; the sanitizer suite sees it).
      {"the lowest integer as a component code", [&] { psele.ipar[pos_fwhm(2, 2)] = INT_MIN; },
       " ! Selection code -2147483648 of V of component 2 refers to no earlier parameter; it stays fixed.\n",
       &psele.ipar[pos_fwhm(2, 2)]},
      {"the lowest integer as an atom code", [&] { psele.iatp[1][1][2] = INT_MIN; },
       " ! Selection code -2147483648 of x of atom 1 (Si1) of component 1 refers to no earlier parameter; it "
       "stays fixed.\n",
       &psele.iatp[1][1][2]},
      {"atom tie before the first parameter", [&] { psele.iatp[1][1][2] = -3; },
       " ! Selection code -3 of x of atom 1 (Si1) of component 1 refers to no earlier parameter; it "
       "stays fixed.\n",
       &psele.iatp[1][1][2]},
      {"copy of a later atom", [&] { stpara.nr[1][1] = 2, psele.iatp[1][1][1] = 1; },
       " ! atom 1 (Si1) of component 1 copies atom nr = 2, which is not an earlier atom; the atom "
       "stays fixed.\n",
       &psele.iatp[1][1][1]},
      {"copy of itself", [&] { stpara.nr[1][2] = 2, psele.iatp[1][2][1] = 1; },
       " ! atom 2 (O1) of component 1 copies atom nr = 2, which is not an earlier atom; the atom "
       "stays fixed.\n",
       &psele.iatp[1][2][1]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Console console;
    reset_state(ctx);
    modelp.ncom = 2;
    modelp.laue[1] = modelp.laue[2] = 14;
    stpara.nxtp[1] = 2;
    stpara.nxtp[2] = 3;
    stpara.natm[1] = 2;
    stpara.atnam[1][1].set("Si1");
    stpara.atnam[1][2].set("O1");
    psele.ipar[pos_bj(1)] = 1;
    c.set();
    EXPECT_EQ(assign(ctx), 1);
    EXPECT_EQ(*c.entry, 0);
    EXPECT_EQ(console.text().substr(0, console.text().find('\n') + 1), c.message);
  }
}

TEST(Assign, MoreThan150VariablesRefusesTheSelection) {
  auto& ctx = test_context();
  auto& modelp = ctx.rec.modelp;
  auto& stpara = ctx.rec.stpara;
  auto& psele = ctx.rec.psele;
  Console console;
  reset_state(ctx);
  modelp.ncom = 5;
  for (int c = 1; c <= 5; ++c) {
    modelp.laue[c] = 1;
    stpara.natm[c] = 30;
    for (int a = 1; a <= 30; ++a) psele.iatp[c][a][2] = 1;  // 150 x coordinates
  }
  psele.ipar[pos_scale(1)] = 1;
  EXPECT_EQ(assign(ctx), 0);
  EXPECT_EQ(psele.nprof, 0);
  EXPECT_EQ(psele.ipar[pos_scale(1)], 0);
  EXPECT_EQ(psele.iatp[5][30][2], 0);
  EXPECT_EQ(console.lines()[0],
            " ! The selection makes 151 least-squares variables, more than the 150 allowed; it is "
            "refused and nothing is refined.");

  // 150 exactly is accepted.
  reset_state(ctx);
  modelp.ncom = 5;
  for (int c = 1; c <= 5; ++c) {
    stpara.natm[c] = 30;
    for (int a = 1; a <= 30; ++a) psele.iatp[c][a][2] = 1;
  }
  EXPECT_EQ(assign(ctx), 150);
  EXPECT_EQ(psele.iatp[5][30][2], 150);
}

TEST(Assign, PrintoutExactly) {
  auto& ctx = test_context();
  auto& modelp = ctx.rec.modelp;
  auto& stpara = ctx.rec.stpara;
  auto& psele = ctx.rec.psele;
  Console console;
  reset_state(ctx);
  modelp.ncom = 2;
  modelp.ntrm = 3;
  modelp.laue[1] = 14;
  modelp.laue[2] = 5;
  stpara.nxtp[1] = 2;
  stpara.npof[1] = 1;
  stpara.natm[1] = 20;
  stpara.natm[2] = 1;
  for (int m = 1; m <= 4; ++m) psele.ipar[m] = 1;  // b0 ... b3
  psele.ipar[pos_cell(1, 1)] = 1;
  for (int m = 1; m <= 4; ++m) psele.ipar[pos_fwhm(1, m)] = 1;
  psele.ipar[pos_aem(1, 1)] = 1;
  psele.ipar[pos_aem(1, 3)] = 9;
  psele.ipar[pos_scale(1)] = psele.ipar[pos_oatm(1)] = 1;
  psele.ipar[pos_xtex(1, 1)] = psele.ipar[pos_xtex(1, 2)] = 1;
  psele.ipar[pos_cell(2, 1)] = 1;
  for (int m = 1; m <= 3; ++m) psele.ipar[pos_fwhm(2, m)] = 2;
  psele.ipar[pos_scale(2)] = 1;
  const int first[6] = {0, 1, 1, -2, 0, 1};
  for (int q = 1; q <= 5; ++q) psele.iatp[1][1][q] = first[q];
  for (int a = 2; a <= 19; ++a) psele.iatp[1][a][2] = 1;
  stpara.nr[1][20] = 3;
  int nvar = 0;
  ASSIGN(ctx, 3, 5, nvar, 1);
  EXPECT_EQ(nvar, 38);
  // Expected text written by gfortran with the same layouts and variable numbers, with the
  // blanks of the trailing TR4 that the layout writer keeps and gfortran drops.
  EXPECT_EQ(console.text(),
            "\n"
            "------------------------------------------------------------------------\n"
            "  Parameter selection in cycle  3:  nr =  5\n"
            "  gp   1   2   3   4   0   0   0   0   0   0   0\n"
            "  pp   5   5   5   0   0   0   6   7   8   9   0   0  10   0  10   0   0\n"
            "  tp  11  12  13  14\n"
            "  sp  18  19  19   0  20       0  21   0   0   0       0  22   0   0   0    \n"
            "       0  23   0   0   0       0  24   0   0   0       0  25   0   0   0    \n"
            "       0  26   0   0   0       0  27   0   0   0       0  28   0   0   0    \n"
            "       0  29   0   0   0       0  30   0   0   0       0  31   0   0   0    \n"
            "       0  32   0   0   0       0  33   0   0   0       0  34   0   0   0    \n"
            "       0  35   0   0   0       0  36   0   0   0       0  37   0   0   0    \n"
            "\n"
            "       0  38   0   0   0       0  22   0   0   0    \n"
            "  pp  15  15  16   0   0   0   6   7   8   0   0   0   0   0   0   0   0\n"
            "  tp  17   0\n"
            "  sp   0   0   0   0   0    \n");
}

}  // namespace
}  // namespace vesk
