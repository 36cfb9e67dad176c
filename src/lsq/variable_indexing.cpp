// ASSIGN: selection codes become least-squares variable numbers, the ties applied in the
// order global entries, component entries, atom parameters; the assignment is printed.
#include "lsq/variable_indexing.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "state/crystal_system.hpp"
#include "state/parameter_positions.hpp"
#include "state/records.hpp"
#include "textio/channels.hpp"
#include "textio/context.hpp"
#include "textio/layout.hpp"

namespace vesk {

namespace {

const char* const kGlobalNames[kGlobalEntries + 1] = {"",   "b0", "b1", "b2", "b3", "b4",
                                                      "b5", "t0", "t1", "t2", "t3", "E"};
const char* const kComponentNames[kComponentFixedEntries + 1] = {
    "",   "a",   "b",   "c",   "alpha", "beta", "gamma", "U",     "V",    "W",
    "a0", "a1",  "a2",  "eL0", "eL1",   "eH0",  "eH1",   "e/m 5", "scale", "OATM"};
const char* const kAtomNames[6] = {"", "occupancy", "x", "y", "z", "B"};

// A label read from a parameter file without its padding, or `own` when it is blank.
std::string label_or(const std::string& label, const std::string& own) {
  const std::size_t first = label.find_first_not_of(' ');
  if (first == std::string::npos) return own;
  return label.substr(first, label.find_last_not_of(' ') + 1 - first);
}

// The program's own name of component entry r.
std::string component_entry(int r) {
  return r <= kComponentFixedEntries ? kComponentNames[r] : "texture " + std::to_string(r - 19);
}

std::string component_entry_name(int c, int r) {
  return component_entry(r) + " of component " + std::to_string(c);
}

std::string atom_name(Records& rec, int c, int a) {
  auto& stpara = rec.stpara;
  std::string name = stpara.atnam[c][a].str();
  name.erase(name.find_last_not_of(' ') + 1);
  return "atom " + std::to_string(a) + " (" + name + ") of component " + std::to_string(c);
}

void refuse_code(Context& ctx, int code, const std::string& what) {
  say(ctx, "! Selection code " + std::to_string(code) + " of " + what +
      " refers to no earlier parameter; it stays fixed.");
}

int component_entries(Records& rec, int c) {
  auto& stpara = rec.stpara;
  return kComponentFixedEntries + std::clamp(stpara.nxtp[c], 0, kMaxTexture);
}

}  // namespace

std::string variable_label(Records& rec, int v) {
  auto& modelp = rec.modelp;
  auto& crystd = rec.crystd;
  auto& stpara = rec.stpara;
  auto& psele = rec.psele;
  if (v <= 0) return "";
  for (int m = 1; m <= kGlobalEntries; ++m) {
    if (psele.ipar[m] != v) continue;
    const std::string table = m <= 6 ? crystd.lab_bj[m].str() : crystd.lab_tj[m - 6].str();
    return label_or(table, kGlobalNames[m]);
  }
  const int ncom = std::clamp(modelp.ncom, 0, kMaxComponents);
  for (int c = 1; c <= ncom; ++c)
    for (int r = 1; r <= component_entries(rec, c); ++r) {
      if (psele.ipar[pos_row(c, r)] != v) continue;
      return label_or(row_label(rec, r), component_entry(r)) + " of component " + std::to_string(c);
    }
  for (int c = 1; c <= ncom; ++c) {
    const int natm = std::clamp(stpara.natm[c], 0, kMaxAtoms);
    for (int a = 1; a <= natm; ++a)
      for (int q = 1; q <= 5; ++q)
        if (psele.iatp[c][a][q] == v)
          return label_or(crystd.lab_atom[q].str(), kAtomNames[q]) + " of " + atom_name(rec, c, a);
  }
  return "";
}

void ASSIGN(Context& ctx, int cycle, int nr, int& nvar, int struc) {
  auto& modelp = ctx.rec.modelp;
  auto& stpara = ctx.rec.stpara;
  auto& psele = ctx.rec.psele;
  const int ncom = std::clamp(modelp.ncom, 0, kMaxComponents);
  int* code = psele.ipar;  // selection codes on entry
  int var[kParCount + 1] = {};
  int avar[N_K][N_J][6] = {};

  // Cell ties: a selected cell takes the codes of its crystal system; a cell whose edge a is
  // fixed is fixed as a whole.
  for (int c = 1; c <= ncom; ++c) {
    const int laue = modelp.laue[c];
    const bool selected = code[pos_cell(c, 1)] != 0;
    if (selected && cell_system(laue) == CellSystem::kNone)
      say(ctx, "! Crystal system code " + std::to_string(laue) + " of component " + std::to_string(c) +
          " is not valid; the cell stays fixed.");
    for (int m = 1; m <= 6; ++m)
      code[pos_cell(c, m)] = selected ? cell_selection_code(cell_system(laue), m) : 0;
  }

  // Global entries: any positive code is a new variable.
  int nv = 0;
  int n_bg = 0;  // variables among the background terms
  const int ntrm = std::clamp(modelp.ntrm, 0, kGlobalEntries);
  for (int m = 1; m <= kGlobalEntries; ++m) {
    if (code[m] > 0) {
      var[m] = ++nv;
      if (m <= ntrm) ++n_bg;
    } else if (code[m] < 0) {
      refuse_code(ctx, code[m], kGlobalNames[m]);
    }
  }

  // Component entries: 1 new, 9 the entry one (cell) or two (later rows) before, k the same
  // entry of component c - k + 1.
  for (int c = 1; c <= ncom; ++c) {
    for (int r = 1; r <= component_entries(ctx, c); ++r) {
      const int k = code[pos_row(c, r)];
      int& v = var[pos_row(c, r)];
      if (k == 0) continue;
      if (k == 1) {
        v = ++nv;
      } else if (k == 9) {
        const int from = r <= 6 ? r - 1 : r - 2;
        if (from >= 1)
          v = var[pos_row(c, from)];
        else
          refuse_code(ctx, k, component_entry_name(c, r));
      } else if (k > 0 && k <= c && r <= component_entries(ctx, c - k + 1)) {
        // k is held within 1 ... c before c - k + 1 is formed, which a code near the lowest
        // integer would overflow.
        v = var[pos_row(c - k + 1, r)];
      } else {
        refuse_code(ctx, k, component_entry_name(c, r));
      }
    }
  }

  // Atom parameters: 1 new, |k| >= 2 parameter q - |k| + 1 of the same atom; a nonzero nr
  // copies the five variables of that earlier atom.
  if (struc != 0) {
    for (int c = 1; c <= ncom; ++c) {
      const int natm = std::clamp(stpara.natm[c], 0, kMaxAtoms);
      for (int a = 1; a <= natm; ++a) {
        const int copy = stpara.nr[c][a];
        if (copy != 0) {
          if (copy >= 1 && copy < a) {
            for (int q = 1; q <= 5; ++q) avar[c][a][q] = avar[c][copy][q];
          } else {
            say(ctx, "! " + atom_name(ctx, c, a) + " copies atom nr = " + std::to_string(copy) +
                ", which is not an earlier atom; the atom stays fixed.");
          }
          continue;
        }
        for (int q = 1; q <= 5; ++q) {
          // The code's size k = |code| is taken only within -q ... q, where parameter
          // q - k + 1 exists (the lowest integer has no size as an int).
          const int code = psele.iatp[c][a][q];
          if (code == 1 || code == -1)
            avar[c][a][q] = ++nv;
          else if (code != 0 && code >= -q && code <= q)
            avar[c][a][q] = avar[c][a][q - std::abs(code) + 1];
          else if (code != 0)
            refuse_code(ctx, code, std::string(kAtomNames[q]) + " of " + atom_name(ctx, c, a));
        }
      }
    }
  }

  if (nv > kMaxVariables) {
    say(ctx, "! The selection makes " + std::to_string(nv) + " least-squares variables, more than the " +
        std::to_string(kMaxVariables) + " allowed; it is refused and nothing is refined.");
    std::fill(std::begin(var), std::end(var), 0);
    std::fill(&avar[0][0][0], &avar[0][0][0] + sizeof avar / sizeof(int), 0);
    nv = 0;
    n_bg = 0;
  }

  std::copy(std::begin(var), std::end(var), psele.ipar);
  std::copy(&avar[0][0][0], &avar[0][0][0] + sizeof avar / sizeof(int), &psele.iatp[0][0][0]);
  psele.nprof = nv != n_bg ? 1 : 0;
  nvar = nv;

  write_layout(ctx, kConsole, "(/,72('-'),/,'  Parameter selection in cycle',I3,':  nr =',I3)",
               {cycle, nr});
  std::vector<LayoutValue> values;
  for (int m = 1; m <= kGlobalEntries; ++m) values.emplace_back(var[m]);
  write_layout(ctx, kConsole, "(TR2,'gp',11I4)", values);
  for (int c = 1; c <= ncom; ++c) {
    values.clear();
    for (int r = 1; r <= 17; ++r) values.emplace_back(var[pos_row(c, r)]);
    write_layout(ctx, kConsole, "(TR2,'pp',17I4)", values);
    values.clear();
    for (int r = 18; r <= component_entries(ctx, c); ++r) values.emplace_back(var[pos_row(c, r)]);
    write_layout(ctx, kConsole, "(TR2,'tp',17I4)", values);
    values.clear();
    const int natm = std::clamp(stpara.natm[c], 0, kMaxAtoms);
    for (int a = 1; a <= natm; ++a)
      for (int q = 1; q <= 5; ++q) values.emplace_back(avar[c][a][q]);
    write_layout(ctx, kConsole, "(TR2,'sp',3(5I4,TR4),5(/,TR4,3(5I4,TR4)))", values);
  }
}

}  // namespace vesk
