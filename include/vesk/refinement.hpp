// One Rietveld refinement: load a job, refine it by damped least squares, read the results,
// write the refined parameter files. Each object owns every piece of its state, so objects
// on different threads give each exactly what it gives alone; one object is used by one
// thread at a time (request_stop() excepted). The sinks and the progress callback are
// called during a call of their object and may call nothing of any refinement object but
// request_stop(). A moved-from object may only be assigned to or destroyed. Nothing is
// printed and no file written unless asked.
//
// A newcomer's order of reading: Job, load(), refine(), Results.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/error.hpp"
#include "vesk/files.hpp"
#include "vesk/job.hpp"
#include "vesk/log.hpp"
#include "vesk/model.hpp"
#include "vesk/results.hpp"

namespace vesk {

namespace detail {
struct State;
}

class Refinement {
 public:
  Refinement();                        // no job loaded
  explicit Refinement(const Job& job);  // load(job)
  Refinement(const Refinement& other);  // copies the whole refinement (incl. its best state)
  Refinement& operator=(const Refinement& other);
  Refinement(Refinement&& other) noexcept;
  Refinement& operator=(Refinement&& other) noexcept;
  ~Refinement();

  // The notes, warnings and progress lines of every later call, from level `least` up.
  void set_log(LogSink sink, LogLevel least = LogLevel::note);
  // The listing of every later call (default: none).
  void set_listing(TextSink sink);
  // Called after each cycle of refine(), the last (only evaluating) cycle included.
  void on_progress(std::function<void(const CycleProgress&)> callback);

  // Reads the job's files (or pattern) and sets range and conditions. Throws Error; on
  // failure the model loaded before stays as it was.
  void load(const Job& job);
  bool loaded() const;

  // Evaluates the model once at the current parameters (no cycle), then results().
  Results evaluate();
  // Runs cycles until a stop rule with the job's selection and cycle limit, as the console
  // program's cycles do. After a divergence or a singular matrix the parameters are those
  // before the stopping cycle; restore_best() brings back those of the lowest Rwp.
  Results refine();
  // The same with the selection and cycle limit given for this call alone.
  Results refine(const Selection& selection, int cycle_limit = 40);
  // Refines from the current parameters in stages with step control, as a crystallographer
  // stages a refinement by hand (vesk/job.hpp, StagedOptions): a cycle that raises Rwp is
  // undone and the groups that moved most take smaller steps; a group that will not settle,
  // that makes the matrix singular or whose values make no physical sense is put back and
  // held, which Results::stages names. It ends at the lowest Rwp it reached among the states
  // of physical sense, never above the Rwp it started from, with the e.s.d.s of that state.
  // restore_best() afterwards brings back this final state. Error(usage) for a stage cycle
  // limit outside 1 ... 1000.
  Results refine_staged(const StagedOptions& options = {});
  // The results at the current state: the factors of the last evaluate() or refine().
  Results results() const;
  // Puts back the parameters of the lowest Rwp of the last refine() or refine_staged(),
  // exactly as they were (values, e.s.d.s and switches); false, with nothing changed, when it
  // kept none.
  bool restore_best();
  // From any thread: the running or next refine() stops before its next cycle, with the
  // parameters of its lowest Rwp (evaluated once more for the results) and Stop::cancelled.
  void request_stop();

  std::vector<Parameter> parameters() const;
  Parameter parameter(std::string_view name) const;  // Error(usage) for an unknown name
  // Sets the one parameter named (those tied to it by the cell's symmetry or a selection
  // keep their values); the next evaluate() or refine() computes with it.
  void set_parameter(std::string_view name, float value);
  Correlation correlation() const;  // of the last cycle's variables
  // The model as plain values: radiation, profile and shift functions, phases with cells,
  // sites, operations and texture, the reflection list (vesk/model.hpp).
  ModelView model() const;

  // Write the current parameters in the parameter-file formats with the job's title, and
  // the display file that tvis reads. Throws Error. The parameter files are synced to the
  // disk unless the caller has its own mark of a finished write and asks only for the rename
  // (vesk/files.hpp); the display file is always only renamed into place.
  void write_profile_file(const std::string& path, Durability durability = Durability::synced) const;
  void write_structure_file(const std::string& path, Durability durability = Durability::synced) const;
  void write_display_file(const std::string& path) const;

 private:
  std::unique_ptr<detail::State> state_;
};

}  // namespace vesk
