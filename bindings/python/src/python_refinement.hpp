// vesk.Refinement: one refinement object driven from Python. Every call of the engine runs
// with the GIL released (a refinement may wait there for another's computation); the log,
// the listing and the progress callback take it back for each call into Python. Ctrl-C and an exception raised in a callback stop a running refinement between
// cycles (a stop request, so the lowest-Rwp state stays) and are raised when the call returns.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <optional>
#include <string>

#include <vesk/refinement.hpp>

namespace vesk::python {

class PythonRefinement {
 public:
  // keywords: those of job_from_keywords(), and log=, listing=, progress= (see set_log,
  // set_listing, on_progress); without job keywords no job is loaded.
  explicit PythonRefinement(const pybind11::dict& keywords);
  PythonRefinement(const PythonRefinement& other);  // a copy of the whole refinement
  // Not moved: the engine's sinks hold this object's address. Python constructs it in place.
  PythonRefinement(PythonRefinement&&) = delete;
  PythonRefinement& operator=(const PythonRefinement&) = delete;
  ~PythonRefinement();

  // log: None for the logger "vesk" of the logging module, a logging.Logger, or a callable
  // (level: LogLevel, line: str).
  void set_log(const pybind11::object& log);
  // listing: None (no listing), a callable (text: str) or an object with write(text).
  void set_listing(const pybind11::object& listing);
  // progress: None or a callable (CycleProgress), called after each cycle.
  void on_progress(const pybind11::object& progress);

  void load(const pybind11::dict& keywords);
  bool loaded() const { return engine_->loaded(); }
  Results evaluate();
  // At most one of level, automatic, names; none: the job's selection.
  Results refine(const std::optional<int>& level, bool automatic,
                 const std::optional<std::vector<std::string>>& names, const std::optional<int>& cycle_limit);
  Results refine_staged(bool structure, int stage_cycle_limit);
  Results results();
  bool restore_best();
  void request_stop() { engine_->request_stop(); }

  std::vector<Parameter> parameters();
  Parameter parameter(const std::string& name);
  void set_parameter(const std::string& name, float value);
  Correlation correlation();

  void write_profile_file(const std::string& path);
  void write_structure_file(const std::string& path);
  void write_display_file(const std::string& path);

  // What a CIF writer needs of the loaded job: absolute paths of the data file (None for a
  // pattern given as arrays), ftable and symope, and the range (None: the widest accepted).
  pybind11::dict job_files() const { return job_files_; }
  // The copies of a state made on the way to this object's: 0 for one made from a job or from
  // nothing, 1 for a copy, 2 for a copy of a copy.
  int state_copies() const { return state_copies_; }

 private:
  // Runs `call` (which returns a value) on the engine with the GIL released, one call at a
  // time, then raises what a callback left pending.
  template <typename Call>
  auto released(Call&& call, bool refining);
  // Fails with a usage error while another call of this refinement runs.
  void claim() const;
  // The sinks of this object, installed into the engine (again after a copy).
  void connect();
  LogLevel least_log_level() const;
  // Keeps the first exception raised in a callback; stops a running refinement for it.
  void keep_pending(pybind11::error_already_set&& error);
  void raise_pending();

  std::unique_ptr<Refinement> engine_;
  int cycle_limit_ = 40;            // of the loaded job
  Selection selection_;             // of the loaded job
  pybind11::dict job_files_;
  pybind11::object log_, listing_, progress_;
  bool log_is_logger_ = false;
  bool busy_ = false;               // a call runs (read and written with the GIL held)
  bool refining_ = false;
  std::optional<pybind11::error_already_set> pending_;
  int state_copies_ = 0;
};

void bind_refinement(pybind11::module_& m);

}  // namespace vesk::python
