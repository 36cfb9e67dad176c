// LEASTQ: one least-squares cycle. Recomputes the model from the current parameters,
// evaluates the pattern and its agreement factors, applies the stop tests on Rwp, keeps a
// reserve copy of the best parameters, and solves and applies the damped shifts.
#pragma once

#include <string>

namespace vesk {

// Cycle status.
inline constexpr int kSingularMatrix = -3;
inline constexpr int kDiverged = -2;
inline constexpr int kCycleLimit = -1;
inline constexpr int kNormal = 0;
inline constexpr int kTerminated = 1;
inline constexpr int kRwpConstant = 2;
inline constexpr int kConverged = 3;

// The ten-character label of a status in the L.S. line.
const char* status_label(int status);

// What one run of cycles carries from cycle to cycle, and the results of the last cycle.
struct CycleRun {
  int nvar = 0;            // least-squares variables of the current selection
  int Npar = 0;            // parameters counted in the agreement factors
  int n_const = 0;         // consecutive cycles in which Rwp did not change
  int Nobs = 0;            // points in the analysis range
  float Rwp_min = 20.0f;   // lowest Rwp of the run
  float Rwp_prev = 20.0f;  // Rwp of the previous cycle
  float Rp = 0, Rwp = 0, Rp2 = 0, Re = 0, GOF = 0;
};

// mode -1 evaluates only (the preview); newsel 1 renumbers the variables; nr is the number
// of cycles left for the selection; struc nonzero lets structural parameters take part.
void LEASTQ(int newsel, int mode, int cycle, int& status, int nr, int struc, CycleRun& run,
            const std::string& title);

// The L.S. line: heading, then label, cycle, Nobs, Npar, Nvar, Rp, Rwp, Rp", Re and GOF.
void write_ls_line(int unit, const char* label, int cycle, const CycleRun& run, int nvar);

}  // namespace vesk
