#include "engine/staged_refinement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "engine/physical_checks.hpp"
#include "engine/reserve_copy.hpp"
#include "engine/selection_levels.hpp"
#include "engine/stage_groups.hpp"
#include "engine/stop_kinds.hpp"
#include "lsq/matrix_inversion.hpp"
#include "lsq/parameter_shifts.hpp"
#include "state/parameter_records.hpp"
#include "textio/channels.hpp"

namespace vesk {

namespace {

// The stages, each the answer of the manual level menu whose groups it frees.
struct StageDefinition {
  int level;
  const char* name;
};
constexpr StageDefinition kStages[] = {
    {0, "scales and background"}, {1, "cells and peak shift"},    {2, "peak widths"},
    {3, "asymmetry"},             {4, "peak shape"},              {5, "peak shape of each side"},
    {6, "overall temperature factor"}, {7, "preferred orientation"}, {8, "K-alpha2 ratio"},
    {9, "structural parameters"}};
constexpr int kStructureLevel = 9;

constexpr float kRwpNoChange = 0.00025f;  // a cycle that lowers Rwp by less changes nothing
constexpr int kNoChangeCycles = 3;        // ... and this many such cycles end a stage
constexpr float kShrink = 0.5f;           // a mover's step factor after a step that raised Rwp
constexpr float kLeastStep = 1.0f / 64;   // a group whose steps must shrink below this is held
constexpr float kMoverShare = 0.5f;       // groups whose step reached this share of the largest
                                          // step (in e.s.d.s) count as those that moved most

std::string rwp_text(float rwp) {
  char text[32];
  std::snprintf(text, sizeof text, "%.5f", static_cast<double>(rwp));
  return text;
}

const char* stop_text(Stop stop) {
  switch (stop) {
    case Stop::converged: return "converged";
    case Stop::rwp_constant: return "Rwp constant";
    case Stop::cycle_limit: return "cycle limit";
    case Stop::diverged: return "the model gives no Rwp";
    default: return "nothing left to refine";
  }
}

// The selection codes of the records, to tell whether a stage frees anything new.
std::vector<int> selection_codes(const Records& rec) {
  std::vector<int> codes(std::begin(rec.psele.ipar), std::end(rec.psele.ipar));
  for (const auto& phase : rec.psele.iatp)
    for (const auto& atom : phase) codes.insert(codes.end(), std::begin(atom), std::end(atom));
  return codes;
}

bool selected(const Records& rec, const GroupKey& key) {
  for (int p = 1; p <= kParCount; ++p)
    if (rec.psele.ipar[p] != 0 && group_of_position(p) == key) return true;
  if (key.kind != GroupKind::atoms) return false;
  for (const auto& atom : rec.psele.iatp[key.phase])
    for (int code : atom)
      if (code != 0) return true;
  return false;
}

class StagedRun {
 public:
  StagedRun(Context& ctx, const StagedOptions& options, const StagedHooks& hooks)
      : ctx_(ctx), options_(options), hooks_(hooks) {}

  StagedOutcome run();

 private:
  struct Cancelled {};

  void select(int level);
  void evaluate(int newsel);
  void run_stage(int level, StageReport& report);
  void take_step();
  bool undo_step(StageReport& report);  // true when a group was held
  // Holds the group for the rest of the run; false when it is held already.
  bool hold(const GroupKey& key, const std::string& reason, StageReport& report);
  float& factor(const GroupKey& key);
  void finish(StagedOutcome& out);

  Context& ctx_;
  const StagedOptions& options_;
  const StagedHooks& hooks_;
  int struc_ = 0;
  int cycle_ = 0;
  int status_ = kNormal;  // how the last stage ended
  bool met_singular_ = false;  // a group was held for a singular matrix: the pattern does
                               // not determine the model
  float max_shift_over_esd_ = 0.0f;  // of the last step taken
  CycleRun run_;
  ParameterRecords best_;  // the lowest Rwp of the current stage (before it: of the run)
  float best_rwp_ = HUGE_VALF;
  std::vector<GroupKey> held_;
  std::vector<std::pair<GroupKey, float>> factors_;    // step factor of each group, this stage
  std::vector<std::pair<GroupKey, float>> last_step_;  // each group's last step, in e.s.d.s
};

void StagedRun::select(int level) {
  SELECTC(ctx_.rec, level + 1, struc_);
  clear_held_codes(ctx_.rec, held_);
}

void StagedRun::evaluate(int newsel) {
  int status = kNormal;
  evaluate_cycle(ctx_, newsel, ++cycle_, status, 0, struc_, run_);
  if (hooks_.progress) hooks_.progress(CycleProgress{cycle_, run_.Rwp, max_shift_over_esd_});
  max_shift_over_esd_ = 0.0f;
  if (hooks_.stop_requested && hooks_.stop_requested()) throw Cancelled{};
}

float& StagedRun::factor(const GroupKey& key) {
  for (auto& [k, f] : factors_)
    if (k == key) return f;
  return factors_.emplace_back(key, 1.0f).second;
}

bool StagedRun::hold(const GroupKey& key, const std::string& reason, StageReport& report) {
  if (std::find(held_.begin(), held_.end(), key) != held_.end()) return false;
  held_.push_back(key);
  const std::string text = group_name(key) + ": " + reason;
  report.held.push_back(text);
  say(ctx_, " Note: held from now on, " + text + ".");
  return true;
}

// The solved shifts scaled by each group's step factor, then applied with the job's damping.
void StagedRun::take_step() {
  auto& matrxe = ctx_.rec.matrxe;
  const std::vector<GroupKey> groups = groups_of_variables(ctx_.rec, run_.nvar);
  last_step_.clear();
  for (int v = 1; v <= run_.nvar; ++v) {
    const GroupKey& key = groups[static_cast<std::size_t>(v)];
    const float f = factor(key);
    const float size = matrxe.esdv[v] > 0.0f ? std::fabs(matrxe.shift[v] / matrxe.esdv[v]) : 0.0f;
    max_shift_over_esd_ = std::max(max_shift_over_esd_, size);
    auto step = std::find_if(last_step_.begin(), last_step_.end(), [&](const auto& s) { return s.first == key; });
    if (step == last_step_.end()) step = last_step_.insert(last_step_.end(), {key, 0.0f});
    step->second = std::max(step->second, size * f);
    matrxe.shift[v] *= f;
  }
  CHANGE(ctx_, cycle_);
}

bool StagedRun::undo_step(StageReport& report) {
  best_.put_back(ctx_.rec);
  float largest = 0.0f;
  for (const auto& [key, size] : last_step_) largest = std::max(largest, size);
  bool held = false;
  for (const auto& [key, size] : last_step_) {
    if (size < kMoverShare * largest) continue;
    float& f = factor(key);
    f *= kShrink;
    if (f < kLeastStep) {
      hold(key, "Rwp rose after each of its steps, down to a sixty-fourth of a full step", report);
      f = 1.0f;
      held = true;
    }
  }
  last_step_.clear();
  return held;
}

void StagedRun::run_stage(int level, StageReport& report) {
  select(level);
  factors_.clear();
  last_step_.clear();
  int newsel = 1, solved = 0, no_change = 0;
  bool first = true, again = false;  // again: the best state evaluated once more
  const int evaluation_limit = 4 * options_.stage_cycle_limit + 64;
  status_ = kCycleLimit;
  for (int evaluations = 0; solved < options_.stage_cycle_limit && evaluations < evaluation_limit; ++evaluations) {
    evaluate(newsel);
    newsel = 0;
    ++report.cycles;
    if (run_.nvar == 0) {  // every group of the stage is held
      status_ = kNormal;
      if (first) {
        best_.take(ctx_.rec);
        best_rwp_ = run_.Rwp;
      }
      break;
    }
    // A step within the Rwp change that counts as none is taken, and counts as no change;
    // the lowest state stays the one kept.
    if (first || (std::isfinite(run_.Rwp) && run_.Rwp <= best_rwp_ + kRwpNoChange)) {
      if (!first && !again) {
        no_change = best_rwp_ - run_.Rwp < kRwpNoChange ? no_change + 1 : 0;
        for (auto& entry : factors_) entry.second = std::min(1.0f, entry.second / kShrink);
      }
      if (first || run_.Rwp < best_rwp_) {
        best_.take(ctx_.rec);
        best_rwp_ = run_.Rwp;
      }
      if (first && !std::isfinite(run_.Rwp)) {
        status_ = kDiverged;
        break;
      }
      first = again = false;
      if (no_change >= kNoChangeCycles) {
        status_ = kRwpConstant;
        break;
      }
    } else {
      // The step raised Rwp: back to the lowest, with smaller steps for the groups that moved most.
      if (undo_step(report)) {
        select(level);
        newsel = 1;
      }
      again = true;
      continue;
    }
    int status = kNormal;
    INVERSE(ctx_.rec, run_.nvar, status);
    ++solved;
    if (status == kConverged) {
      status_ = kConverged;
      break;
    }
    bool singular = false;
    const std::vector<GroupKey> groups = groups_of_variables(ctx_.rec, run_.nvar);
    for (int v = 1; v <= run_.nvar; ++v)
      if (!(ctx_.rec.matrxf.amat[v][v] > 0.0)) {
        hold(groups[static_cast<std::size_t>(v)], "the normal matrix is singular in it", report);
        singular = met_singular_ = true;
      }
    if (singular) {
      select(level);
      newsel = 1;
      again = true;
      continue;
    }
    take_step();
  }
  best_.put_back(ctx_.rec);
  report.Rwp = best_rwp_;
  report.stop = stop_of(status_);
}

// The final state's normal equations solved for its e.s.d.s and correlations, no step taken.
void StagedRun::finish(StagedOutcome& out) {
  evaluate(1);
  int status = kNormal;
  if (run_.nvar > 0) {
    INVERSE(ctx_.rec, run_.nvar, status);
    out.inverse = inverse_rows(ctx_.rec, run_.nvar);
    std::fill(std::begin(ctx_.rec.matrxe.shift), std::end(ctx_.rec.matrxe.shift), 0.0f);
    CHANGE(ctx_, cycle_);
  }
  keep_reserve(ctx_);  // restore_best() brings back this state
  for (const Violation& v : physical_violations(ctx_.rec)) {
    out.warnings.push_back(v.message);
    say(ctx_, " Warning: " + v.message + ".");
  }
  out.cycles = cycle_;
  out.run = run_;
}

StagedOutcome StagedRun::run() {
  StagedOutcome out;
  ParameterRecords start;
  try {
    evaluate(1);  // the start, and its Rwp
    start.take(ctx_.rec);
    const float start_rwp = run_.Rwp;
    best_ = start;
    best_rwp_ = start_rwp;
    std::vector<int> previous;  // the codes of the stage before
    int last_level = 0;
    for (const StageDefinition& stage : kStages) {
      if (stage.level == kStructureLevel && !options_.structure) continue;
      struc_ = stage.level == kStructureLevel ? 1 : 0;
      select(stage.level);
      const std::vector<int> codes = selection_codes(ctx_.rec);
      if (codes == previous) continue;  // nothing new to free
      StageReport report;
      report.level = stage.level;
      report.name = stage.name;
      ParameterRecords before;
      before.take(ctx_.rec);
      for (;;) {
        run_stage(stage.level, report);
        bool held = false;
        for (const Violation& v : physical_violations(ctx_.rec)) {
          if (!v.hold || !selected(ctx_.rec, v.group)) continue;
          copy_group_values(ctx_.rec, before, v.group);
          held = hold(v.group, v.message + "; put back to its values before this stage", report) || held;
        }
        if (!held) break;
      }
      out.status = status_;
      say(ctx_, " Stage " + std::to_string(stage.level) + " (" + stage.name + "): " +
                    std::to_string(report.cycles) + " cycles, Rwp " + rwp_text(report.Rwp) + ", " +
                    stop_text(report.stop));
      out.stages.push_back(std::move(report));
      select(stage.level);
      previous = selection_codes(ctx_.rec);
      last_level = stage.level;
    }
    if (!(best_rwp_ <= start_rwp)) {
      start.put_back(ctx_.rec);
      say(ctx_, " Note: no stage lowered Rwp below its start, " + rwp_text(start_rwp) +
                    ": the start parameters are kept.");
    }
    select(last_level);
    finish(out);
    if (met_singular_) out.status = kSingularMatrix;
  } catch (const Cancelled&) {
    best_.put_back(ctx_.rec);
    int status = kTerminated;
    evaluate_cycle(ctx_, 0, ++cycle_, status, 0, struc_, run_);
    out.cancelled = true;
    out.cycles = cycle_;
    out.run = run_;
  }
  return out;
}

}  // namespace

StagedOutcome refine_in_stages(Context& ctx, const StagedOptions& options, const StagedHooks& hooks) {
  StagedRun run(ctx, options, hooks);
  return run.run();
}

}  // namespace vesk
