// What a refinement reads: the pattern, the tables and parameter files, and the choices the
// console's dialogue makes.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// A pattern given as arrays instead of an intensity data file: the same model results as
// the data file that holds the same points, counts and wavelengths.
struct Pattern {
  double two_theta_start_deg = 0, two_theta_step_deg = 0;  // equal steps ...
  std::vector<double> two_theta_deg;  // ... or each point's 2theta (then start/step unused)
  std::vector<double> counts;         // raw counts (weights 1/counts)
  double lambda1_A = 0, lambda2_A = 0;  // lambda2 0: one line
  // The K-alpha2/K-alpha1 intensity ratio is the profile file's E parameter.
};

// Which parameters refine, as the console's mode dialogue chooses them.
//   automatic  the schedule by cycle number (levels 1 ... 9), as mode 0; the structural
//              parameters stay fixed, as at the start of a console refinement
//   level      manual level 0 ... 9 (the answer to the level menu), refined to convergence;
//              level 9 lets the structural parameters take part
//   codes      explicit selection codes, as the full-manual dialogue sets them, refined to
//              convergence; the atom codes take effect when refine_structure is true
//   names      the parameters named (as Parameter::name reads: "t0", "c1.scale", "c1.Pb.x"),
//              each a variable of its own, refined to convergence; a phase's cell refines
//              when its "a" is named, with the edges and angles its crystal system frees
struct Selection {
  enum class Kind { automatic, level, codes, names };
  Kind kind = Kind::level;
  int level = 8;  // manual level 0..9 (cumulative parameter groups)
  // Kind::codes: ipar[1..170] for the global and phase parameters, iatp[k][j][1..5] for the
  // atoms; shorter vectors leave the rest 0. Each code lies within -999 ... 9999, as a
  // parameter file holds them; refine() refuses any other (Error, usage).
  std::vector<int> ipar;                                   // size 171 when used
  std::vector<std::array<std::array<int, 6>, 31>> iatp;    // [k 0..5][j 0..30][p 0..5]
  bool refine_structure = true;  // Kind::codes: structural parameters take part
  std::vector<std::string> names;  // Kind::names
};

// How refine_staged() refines: the stages free the groups of the manual levels one after
// another (background and scales, cells and peak shift, widths, asymmetry, shapes, overall
// B, texture, K-alpha2 ratio), each refined to convergence before the next is added.
struct StagedOptions {
  bool structure = false;       // a last stage refines the atoms with their file's codes
  int stage_cycle_limit = 40;   // solved cycles of one stage at most (1 ... 1000)
};

struct Job {
  std::string data_file;          // intensity data file (unused when pattern is given)
  std::optional<Pattern> pattern;
  std::string ftable = "ftable.d";
  std::string symope = "symope.d";
  std::string profile_file;       // profile parameter file (reflexa.d ...)
  std::string structure_file;     // structural parameter file (atomsa.d ...)
  std::optional<std::array<float, 2>> range_deg;  // 2theta limits; default: widest accepted
  std::optional<float> ylim_counts;               // Y(lim) in counts; default as the console's
  // D.F. of bj, tj, E, cell, FWHM, Ae/m, axyzB, Scale, OATM, Xtex
  std::optional<std::array<float, 10>> damping;
  Selection selection;
  int cycle_limit = 40;
  std::string title = "";  // job title written into the parameter files (70 chars)
};

}  // namespace vesk
