// The state of one refinement object: its context (every record, the notes it has told, its
// reserve copy, its channels), its job and the results of its last call, its sinks and its
// stop request. Each object computes on its own context, so objects on different threads run
// at once and each gets exactly what it gets alone.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "engine/refinement.hpp"
#include "textio/context.hpp"
#include "vesk/job.hpp"
#include "vesk/log.hpp"
#include "vesk/results.hpp"

namespace vesk::detail {

// What load() was given, and the state of the last evaluation or refinement.
struct Session {
  Job job;
  bool loaded = false;
  int cycles = 0;
  int lowest_rwp_cycle = 0;  // of the last refine()
  int status = kNormal;
  bool refined = false;      // the last call was refine(), whose stop status stands
  bool cancelled = false;    // the last refine() ended at a stop request
  CycleRun run;
  // The inverse normal matrix of the last solved cycle, nvar * nvar row-major (its
  // correlations and the names of its variables are worked out when asked for).
  std::vector<double> inverse;
  // The stages of the last refine_staged() and its final model's lack of physical sense.
  std::vector<StageReport> stages;
  std::vector<std::string> warnings;
};

struct State {
  State();
  State(const State& other);  // the model as the other object has it now
  State& operator=(const State&) = delete;

  Context ctx;
  Session session;

  LogSink log;
  LogLevel least = LogLevel::note;
  TextSink listing;
  std::function<void(const CycleProgress&)> progress;
  std::atomic<bool> stop_requested{false};
};

}  // namespace vesk::detail
