// A refinement in stages with step control, from any sensible start to the minimum without
// a person choosing the selections. The stages free the parameter groups in the order of the
// manual levels (scales and background, cells and peak shift, widths, asymmetry, shapes,
// overall B, texture, K-alpha2 ratio, and the atoms when asked), each refined to convergence
// before the next is added. Within a stage a cycle whose Rwp rises above the stage's lowest
// is undone, and the steps of the groups that moved most shrink (they grow back after good
// cycles); a group whose steps would have to shrink below a sixty-fourth, or that makes the
// normal matrix singular, is put back to its best values and held fixed for the rest of the
// run. After each stage the model's physical sense is checked: a group that makes none is put
// back to its values before the stage and held, and the stage runs again without it.
// The run never ends above the Rwp it started from and ends at the lowest-Rwp state it reached
// among those that pass the checks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lsq/least_squares_cycle.hpp"
#include "textio/context.hpp"
#include "vesk/job.hpp"
#include "vesk/results.hpp"

namespace vesk {

struct StagedOutcome {
  std::vector<StageReport> stages;
  std::vector<std::string> warnings;  // the final model's lack of physical sense
  int status = kNormal;               // how the last stage ended (a cycle status); singular
                                      // when a group was held for a singular matrix
  bool cancelled = false;             // ended at a stop request
  int cycles = 0;                     // evaluations of the model, the final one included
  CycleRun run;                       // the final evaluation's factors
  std::vector<double> inverse;        // its inverse normal matrix, nvar * nvar row-major
};

struct StagedHooks {
  std::function<void(const CycleProgress&)> progress;  // after each evaluation
  std::function<bool()> stop_requested;                // asked between evaluations
};

// Refines the loaded model from its current parameters. The job's damping factors scale
// every step as in the console's cycles. Notes, holds and warnings go to the console of the
// context; e.s.d.s are those of the final state (its normal equations solved, no step taken).
StagedOutcome refine_in_stages(Context& ctx, const StagedOptions& options, const StagedHooks& hooks);

}  // namespace vesk
