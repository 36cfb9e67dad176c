// What a refinement reports: agreement factors, parameters, phases, reflections, the points.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace vesk {

enum class Stop {
  none, converged, rwp_constant, diverged, singular, cycle_limit, terminated,
  cancelled  // a stop request, honoured between cycles
};

struct Parameter {
  std::string name;     // as a user reads it: "t0", "U", "c1.a", "c1.scale", "c1.Pb.x", "c2.tex1"
  int component = 0;    // 0 global
  std::string label;    // the five-character label of the parameter file
  float value = 0, esd = 0;  // the background b0 ... b5 in counts, as the files carry it
  bool refined = false; // a variable of the last selection
};

struct Component {
  int k = 0;
  std::string name;                          // phase name as the files hold it (empty: none)
  std::array<float, 6> cell{}, cell_esd{};   // a, b, c (A), alpha, beta, gamma (deg)
  float volume = 0, volume_esd = 0;          // A^3
  float scale = 0, scale_esd = 0;
  float weight_percent = 0, weight_percent_esd = 0;  // e.s.d. from the scales' covariance
  float RB = 0, RF = 0;                      // Bragg R factors (fractions); 0 without reflections
};

struct Reflection {
  int component = 0;
  std::array<int, 3> hkl{};
  int multiplicity = 0;
  float d = 0;                           // A
  std::array<float, 2> two_theta_deg{};  // line 1, line 2 (0 when single line)
  float F_calc = 0;                      // |F|calc
  float I_obs = 0, I_calc = 0;           // integrated intensities, counts
};

// One stage of refine_staged().
struct StageReport {
  int level = 0;                  // the manual level whose groups it refines (0 ... 9)
  std::string name;               // "cells and peak shift"
  int cycles = 0;                 // evaluations of the model, undone steps included
  float Rwp = 0;                  // at its end: the lowest it reached
  Stop stop = Stop::none;         // converged, rwp_constant or cycle_limit; none when every
                                  // group of the stage is held
  std::vector<std::string> held;  // each group held in this stage, with the reason
};

struct Results {
  Stop stop = Stop::none;
  std::string stop_label;    // the ten-character label of the L.S. line (blanks: none)
  int cycles = 0;
  int lowest_rwp_cycle = 0;  // the cycle of the last refine() whose parameters gave the
                             // lowest Rwp, those restore_best() brings back (0: none)
  float Rp = 0, Rwp = 0, Rp2 = 0, Re = 0, GOF = 0;
  int Nobs = 0, Npar = 0, Nvar = 0;
  std::vector<Parameter> parameters;    // every parameter, refined or not
  std::vector<Component> components;
  std::vector<Reflection> reflections;  // those of the analysis range
  // The points of the analysis range, in counts.
  std::vector<float> two_theta_deg, observed, calculated, background;
  // refine_staged() only: its stages, and what of the final model makes no physical sense
  // (its stop is that of its last stage, or singular when a group was held for a singular
  // matrix: the pattern does not determine the model)
  // (a width or asymmetry not positive inside the range, an occupancy outside 0 ... 1 or a
  // negative B beyond its e.s.d., a phase's weight fraction below its own e.s.d.).
  std::vector<StageReport> stages;
  std::vector<std::string> warnings;
};

// The correlation matrix of the variables of the last least-squares cycle.
struct Correlation {
  std::vector<std::string> names;  // the variables, by parameter name (a parameter tied to
                                   // another shares its master's row)
  std::vector<double> matrix;      // size() * size(), row-major
  std::size_t size() const { return names.size(); }
  double at(std::size_t i, std::size_t j) const { return matrix[i * names.size() + j]; }
};

// Reported after each cycle of refine().
struct CycleProgress {
  int cycle = 0;
  float Rwp = 0;
  float max_shift_over_esd = 0;  // the largest |shift/e.s.d.| of the cycle's variables
};

}  // namespace vesk
