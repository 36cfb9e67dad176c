// The calls of vesk.Refinement and their bindings.
#include "python_refinement.hpp"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <memory>
#include <type_traits>
#include <utility>

#include "job_keywords.hpp"

namespace vesk::python {

namespace py = pybind11;

namespace {

const char* const kSinkKeywords[] = {"log", "listing", "progress"};

// The logging module's level of each log level: DEBUG, INFO, WARNING.
int logging_level(LogLevel level) {
  switch (level) {
    case LogLevel::progress: return 10;
    case LogLevel::note: return 20;
    case LogLevel::warning: return 30;
  }
  return 30;
}

// True on a thread while it runs a callback of a refinement, which may call nothing of any
// refinement but request_stop().
thread_local bool in_callback = false;

// Refinements whose Python objects were freed during a callback on this thread: the
// engine's call still runs there, so they are destroyed when it has returned.
thread_local std::vector<std::unique_ptr<Refinement>> freed_in_callback;

// Destroys a refinement with the GIL released (its destructor waits for any other
// refinement's computation to end), or later when freed during a callback.
void destroy(std::unique_ptr<Refinement> engine) {
  if (!engine) return;
  if (in_callback) {
    freed_in_callback.push_back(std::move(engine));
    return;
  }
  py::gil_scoped_release release;
  engine.reset();
}

// Calls Python from a sink: takes the GIL, and hands an exception to `keep`.
template <typename Body, typename Keep>
void call_python(Body&& body, Keep&& keep) noexcept {
  py::gil_scoped_acquire gil;
  in_callback = true;
  struct Leave {
    ~Leave() { in_callback = false; }
  } leave;
  try {
    body();
  } catch (py::error_already_set& error) {
    keep(std::move(error));
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
    keep(py::error_already_set());
  }
}

// A line of the log or a piece of the listing, a byte beyond UTF-8 shown as U+FFFD.
py::str text_of(std::string_view text) {
  PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (!decoded) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

py::object sink_keyword(const py::dict& keywords, const char* name) {
  return keywords.contains(name) ? py::reinterpret_borrow<py::object>(keywords[name]) : py::none();
}

// The job's keywords alone: the sinks' keywords taken out.
py::dict job_keywords(const py::dict& keywords) {
  py::dict job;
  for (const auto& [key, value] : keywords) {
    const std::string name = py::str(key);
    bool sink = false;
    for (const char* s : kSinkKeywords) sink = sink || name == s;
    if (!sink) job[key] = value;
  }
  return job;
}

py::dict files_of(const Job& job) {
  namespace fs = std::filesystem;
  py::dict files;
  files["data"] = job.pattern ? py::object(py::none()) : py::str(fs::absolute(job.data_file).string());
  files["ftable"] = fs::absolute(job.ftable).string();
  files["symope"] = fs::absolute(job.symope).string();
  files["range"] = job.range_deg ? py::cast(*job.range_deg) : py::object(py::none());
  return files;
}

}  // namespace

PythonRefinement::PythonRefinement(const py::dict& keywords) : engine_(std::make_unique<Refinement>()) {
  set_log(sink_keyword(keywords, "log"));
  set_listing(sink_keyword(keywords, "listing"));
  on_progress(sink_keyword(keywords, "progress"));
  connect();
  const py::dict job = job_keywords(keywords);
  if (!job.empty()) load(job);
}

PythonRefinement::PythonRefinement(const PythonRefinement& other)
    : cycle_limit_(other.cycle_limit_),
      selection_(other.selection_),
      job_files_(other.job_files_),
      log_(other.log_),
      listing_(other.listing_),
      progress_(other.progress_),
      log_is_logger_(other.log_is_logger_),
      state_copies_(other.state_copies_ + 1) {
  other.claim();
  {
    py::gil_scoped_release release;
    engine_ = std::make_unique<Refinement>(*other.engine_);
  }
  connect();
}

PythonRefinement::~PythonRefinement() { destroy(std::move(engine_)); }

void PythonRefinement::set_log(const py::object& log) {
  const py::object logging = py::module_::import("logging");
  log_ = log.is_none() ? logging.attr("getLogger")("vesk") : log;
  log_is_logger_ = py::isinstance(log_, logging.attr("Logger"));
  if (!log_is_logger_ && !PyCallable_Check(log_.ptr()))
    throw Error(ErrorKind::usage, "log= takes a logging.Logger or a callable (level, line)");
}

void PythonRefinement::set_listing(const py::object& listing) {
  if (!listing.is_none() && !PyCallable_Check(listing.ptr()) && !py::hasattr(listing, "write"))
    throw Error(ErrorKind::usage, "listing= takes a callable (text) or an object with write(text)");
  listing_ = !listing.is_none() && !PyCallable_Check(listing.ptr()) ? listing.attr("write") : listing;
}

void PythonRefinement::on_progress(const py::object& progress) {
  if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
    throw Error(ErrorKind::usage, "progress= takes a callable (CycleProgress)");
  progress_ = progress;
}

void PythonRefinement::connect() {
  const auto keep = [this](py::error_already_set&& error) { keep_pending(std::move(error)); };
  engine_->set_log(
      [this, keep](LogLevel level, std::string_view line) {
        call_python([&] {
          const py::str text = text_of(line);
          if (log_is_logger_)
            log_.attr("log")(logging_level(level), text);
          else
            log_(level, text);
        }, keep);
      },
      least_log_level());
  if (listing_.is_none())
    engine_->set_listing({});
  else
    engine_->set_listing([this, keep](std::string_view text) {
      call_python([&] { listing_(text_of(text)); }, keep);
    });
  // Ctrl-C arrives as a pending signal, which only a thread holding the GIL can take up.
  engine_->on_progress([this, keep](const CycleProgress& progress) {
    call_python([&] {
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      if (!progress_.is_none()) progress_(progress);
    }, keep);
  });
}

// A logger's lines below its effective level are not asked for.
LogLevel PythonRefinement::least_log_level() const {
  if (!log_is_logger_) return LogLevel::progress;
  const int least = log_.attr("getEffectiveLevel")().cast<int>();
  for (LogLevel level : {LogLevel::progress, LogLevel::note})
    if (least <= logging_level(level)) return level;
  return LogLevel::warning;
}

void PythonRefinement::keep_pending(py::error_already_set&& error) {
  if (!pending_) pending_.emplace(std::move(error));
  if (refining_) engine_->request_stop();
}

void PythonRefinement::raise_pending() {
  if (!pending_) return;
  py::error_already_set error = std::move(*pending_);
  pending_.reset();
  throw error;
}

void PythonRefinement::claim() const {
  if (in_callback)
    throw Error(ErrorKind::usage, "a log, listing or progress callback may call no refinement but its request_stop()");
  if (busy_)
    throw Error(ErrorKind::usage,
                "the refinement is busy with another call (from another thread, or a callback of its own)");
}

template <typename Call>
auto PythonRefinement::released(Call&& call, bool refining) {
  claim();
  busy_ = true;
  refining_ = refining;
  pending_.reset();
  struct Done {
    PythonRefinement& r;
    ~Done() {
      r.busy_ = r.refining_ = false;
      for (auto& engine : freed_in_callback) destroy(std::move(engine));
      freed_in_callback.clear();
    }
  } done{*this};
  connect();  // the logger's level may have changed since the last call
  std::optional<std::invoke_result_t<Call>> result;
  try {
    py::gil_scoped_release release;
    result.emplace(call());
  } catch (const Error&) {
    raise_pending();
    throw;
  }
  raise_pending();
  return std::move(*result);
}

void PythonRefinement::load(const py::dict& keywords) {
  const Job job = job_from_keywords(keywords);
  released([&] { engine_->load(job); return true; }, false);
  cycle_limit_ = job.cycle_limit;
  selection_ = job.selection;
  job_files_ = files_of(job);
}

Results PythonRefinement::evaluate() {
  return released([&] { return engine_->evaluate(); }, false);
}

Results PythonRefinement::refine(const std::optional<int>& level, bool automatic,
                                 const std::optional<std::vector<std::string>>& names,
                                 const std::optional<int>& cycle_limit) {
  if (int(level.has_value()) + int(automatic) + int(names.has_value()) > 1)
    throw Error(ErrorKind::usage, "refine() takes one of level=, auto=True and parameters=");
  Selection selection = selection_;
  if (level) {
    selection.kind = Selection::Kind::level;
    selection.level = *level;
  } else if (automatic) {
    selection.kind = Selection::Kind::automatic;
  } else if (names) {
    selection.kind = Selection::Kind::names;
    selection.names = *names;
  }
  const int limit = cycle_limit.value_or(cycle_limit_);
  return released([&] { return engine_->refine(selection, limit); }, true);
}

Results PythonRefinement::refine_staged(bool structure, int stage_cycle_limit) {
  StagedOptions options;
  options.structure = structure;
  options.stage_cycle_limit = stage_cycle_limit;
  return released([&] { return engine_->refine_staged(options); }, true);
}

Results PythonRefinement::results() {
  return released([&] { return engine_->results(); }, false);
}

bool PythonRefinement::restore_best() {
  return released([&] { return engine_->restore_best(); }, false);
}

std::vector<Parameter> PythonRefinement::parameters() {
  return released([&] { return engine_->parameters(); }, false);
}

Parameter PythonRefinement::parameter(const std::string& name) {
  return released([&] { return engine_->parameter(name); }, false);
}

void PythonRefinement::set_parameter(const std::string& name, float value) {
  released([&] { engine_->set_parameter(name, value); return true; }, false);
}

Correlation PythonRefinement::correlation() {
  return released([&] { return engine_->correlation(); }, false);
}

void PythonRefinement::write_profile_file(const std::string& path) {
  released([&] { engine_->write_profile_file(path); return true; }, false);
}

void PythonRefinement::write_structure_file(const std::string& path) {
  released([&] { engine_->write_structure_file(path); return true; }, false);
}

void PythonRefinement::write_display_file(const std::string& path) {
  released([&] { engine_->write_display_file(path); return true; }, false);
}

void bind_refinement(py::module_& m) {
  using Path = std::filesystem::path;
  py::class_<PythonRefinement>(m, "Refinement", "One Rietveld refinement: its model, its job and its lowest-Rwp state.")
      .def(py::init<const PythonRefinement&>(), py::arg("other"), "A copy of the whole refinement.")
      .def(py::init([](const py::kwargs& keywords) { return std::make_unique<PythonRefinement>(keywords); }),
           "Refinement(data=, profile=, structure=, ftable='ftable.d', symope='symope.d', range=(lo, hi),\n"
           "           ylim=, damping=, cycle_limit=40, title='', log=None, listing=None, progress=None)\n"
           "or with counts=, two_theta= (or two_theta_start=, two_theta_step=) and wavelengths= in place of\n"
           "data=. Without job keywords no job is loaded. Raises vesk.Error.")
      .def("set_log", &PythonRefinement::set_log, py::arg("log"),
           "None: the logger 'vesk'; a logging.Logger; or a callable (level: LogLevel, line: str).")
      .def("set_listing", &PythonRefinement::set_listing, py::arg("listing"),
           "None, a callable (text: str) or an object with write(text).")
      .def("on_progress", &PythonRefinement::on_progress, py::arg("progress"),
           "None or a callable (CycleProgress), called after each cycle.")
      .def("load", [](PythonRefinement& r, const py::kwargs& keywords) { r.load(keywords); },
           "Loads a job (the keywords of Refinement()); on failure the job loaded before stays.")
      .def_property_readonly("loaded", &PythonRefinement::loaded)
      .def("evaluate", &PythonRefinement::evaluate, "The model at the current parameters, no cycle.")
      .def("refine", &PythonRefinement::refine, py::arg("level") = py::none(), py::kw_only(),
           py::arg("auto") = false, py::arg("parameters") = py::none(), py::arg("cycle_limit") = py::none(),
           "Cycles until a stop rule: manual level 0..9, auto=True (the automatic schedule) or the\n"
           "parameters named; none of them: the job's selection (level 8). Ctrl-C stops between cycles\n"
           "with the lowest-Rwp state and raises KeyboardInterrupt.")
      .def("refine_staged", &PythonRefinement::refine_staged, py::kw_only(), py::arg("structure") = false,
           py::arg("stage_cycle_limit") = 40,
           "Refines in stages with step control, from the current parameters to the minimum with no\n"
           "hand choice: the groups of the manual levels freed one after another (background and\n"
           "scales, cells and peak shift, widths, asymmetry, shapes, overall B, texture, K-alpha2\n"
           "ratio; the atoms last with structure=True), each to convergence. A step that raises\n"
           "Rwp is undone; a group that will not settle or makes no physical sense is held.\n"
           "Results.stages says what each stage did, Results.warnings what makes no physical sense.\n"
           "Ends at the lowest Rwp reached, never above the start. Ctrl-C stops between cycles.")
      .def("results", &PythonRefinement::results, "The results of the last evaluate() or refine().")
      .def("restore_best", &PythonRefinement::restore_best,
           "Puts back the parameters of the lowest Rwp of the last refine(); False when it kept none.")
      .def("request_stop", &PythonRefinement::request_stop, py::call_guard<py::gil_scoped_release>(),
           "From any thread: the running or next refine() stops before its next cycle.")
      .def("parameter", &PythonRefinement::parameter, py::arg("name"))
      .def("set_parameter", &PythonRefinement::set_parameter, py::arg("name"), py::arg("value"))
      .def("_parameter_list", &PythonRefinement::parameters)
      .def("correlation", &PythonRefinement::correlation, "The correlation matrix of the last cycle's variables.")
      .def("write_profile", [](PythonRefinement& r, const Path& path) { r.write_profile_file(path.string()); },
           py::arg("path"), "The current parameters as a profile parameter file.")
      .def("write_structure", [](PythonRefinement& r, const Path& path) { r.write_structure_file(path.string()); },
           py::arg("path"), "The current parameters as a structural parameter file.")
      .def("write_display", [](PythonRefinement& r, const Path& path) { r.write_display_file(path.string()); },
           py::arg("path"), "The display file tvis draws.")
      .def_property_readonly("_job_files", &PythonRefinement::job_files)
      .def_property_readonly("_state_copies", &PythonRefinement::state_copies);
}

}  // namespace vesk::python
