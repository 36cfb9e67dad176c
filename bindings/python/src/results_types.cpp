// Read-only Python views of the value types of <vesk/results.hpp>. The pattern's columns
// are numpy arrays over the Results' own memory (no copy), kept alive by the Results object
// and not writeable.
#include "results_types.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdio>
#include <string>
#include <vector>

#include <vesk/log.hpp>
#include <vesk/results.hpp>

namespace vesk::python {

namespace py = pybind11;

namespace {

// A read-only numpy array over one column of a Results held by `owner`.
py::array_t<float> column_view(const std::vector<float>& column, const py::object& owner) {
  py::array_t<float> view(static_cast<py::ssize_t>(column.size()), column.data(), owner);
  view.attr("flags").attr("writeable") = false;
  return view;
}

std::string format(const char* layout, double a, double b = 0, double c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, layout, a, b, c);
  return text;
}

void bind_enums(py::module_& m) {
  py::enum_<Stop>(m, "Stop", "Why the last refine() stopped.")
      .value("none", Stop::none, "no refinement has run")
      .value("converged", Stop::converged, "every shift below its e.s.d. limit")
      .value("rwp_constant", Stop::rwp_constant, "Rwp no longer changes")
      .value("diverged", Stop::diverged, "the parameters diverged; the state before that cycle is kept")
      .value("singular", Stop::singular, "the normal matrix is singular; the state before that cycle is kept")
      .value("cycle_limit", Stop::cycle_limit, "the cycle limit was reached")
      .value("terminated", Stop::terminated, "the refinement was ended by its selection")
      .value("cancelled", Stop::cancelled,
             "a stop request (request_stop(), Ctrl-C, an exception in a callback): the lowest-Rwp state is kept");
  py::enum_<LogLevel>(m, "LogLevel", "The level of a log line, ascending.")
      .value("progress", LogLevel::progress, "the L.S. lines and summaries a run prints as it goes")
      .value("note", LogLevel::note, "what was read and chosen")
      .value("warning", LogLevel::warning, "a value or input that needs a look");
}

void bind_parameter(py::module_& m) {
  // Unpacks as (value, esd, refined), the mapping's value.
  py::class_<Parameter>(m, "Parameter", "One parameter of the model; unpacks as (value, esd, refined).")
      .def_readonly("name", &Parameter::name, "as a user reads it: 't0', 'U', 'c1.a', 'c1.Pb.x', 'c2.tex1'")
      .def_readonly("component", &Parameter::component, "the phase number, 0 for a global parameter")
      .def_readonly("label", &Parameter::label, "the five-character label of the parameter file")
      .def_readonly("value", &Parameter::value, "the background b0 ... b5 in counts, as the files carry it")
      .def_readonly("esd", &Parameter::esd, "estimated standard deviation (0 when not refined)")
      .def_readonly("refined", &Parameter::refined, "a variable of the last selection")
      .def("__len__", [](const Parameter&) { return 3; })
      .def("__getitem__", [](const Parameter& p, py::ssize_t i) {
        return py::make_tuple(p.value, p.esd, p.refined)[py::int_(i)];
      })
      .def("__iter__", [](const Parameter& p) { return py::iter(py::make_tuple(p.value, p.esd, p.refined)); })
      .def("__eq__", [](const Parameter& p, const py::object& other) {
        return py::make_tuple(p.value, p.esd, p.refined).equal(py::tuple(other));
      })
      .def("__repr__", [](const Parameter& p) {
        return "Parameter('" + p.name + "', value=" + py::repr(py::float_(p.value)).cast<std::string>() +
               ", esd=" + py::repr(py::float_(p.esd)).cast<std::string>() + ", refined=" +
               (p.refined ? "True" : "False") + ")";
      });
}

void bind_phase(py::module_& m) {
  py::class_<Component>(m, "Phase", "One phase (component) of the refinement.")
      .def_readonly("k", &Component::k, "the phase number, from 1")
      .def_readonly("name", &Component::name, "the phase name the files hold (empty: none)")
      .def_readonly("cell", &Component::cell, "a, b, c (A), alpha, beta, gamma (deg)")
      .def_readonly("cell_esd", &Component::cell_esd)
      .def_readonly("volume", &Component::volume, "A^3")
      .def_readonly("volume_esd", &Component::volume_esd)
      .def_readonly("scale", &Component::scale)
      .def_readonly("scale_esd", &Component::scale_esd)
      .def_readonly("weight_percent", &Component::weight_percent)
      .def_readonly("weight_percent_esd", &Component::weight_percent_esd,
                    "from the scales' e.s.d.s and their correlation in the last solved cycle")
      .def_readonly("RB", &Component::RB, "Bragg R factor on intensities (fraction)")
      .def_readonly("RF", &Component::RF, "Bragg R factor on sqrt(I) as |F| (fraction)")
      .def("__repr__", [](const Component& c) {
        return "Phase(" + std::to_string(c.k) + ", '" + c.name + "'" +
               format(", a=%.5f, V=%.3f, wt%%=%.2f)", c.cell[0], c.volume, c.weight_percent);
      });
}

void bind_reflection(py::module_& m) {
  py::class_<Reflection>(m, "Reflection", "One reflection of the analysis range.")
      .def_readonly("phase", &Reflection::component, "the phase number, from 1")
      .def_readonly("hkl", &Reflection::hkl)
      .def_readonly("multiplicity", &Reflection::multiplicity)
      .def_readonly("d", &Reflection::d, "A")
      .def_readonly("two_theta", &Reflection::two_theta_deg, "peak positions of line 1 and line 2 (0: one line), deg")
      .def_readonly("F_calc", &Reflection::F_calc, "|F| calculated")
      .def_readonly("I_obs", &Reflection::I_obs, "integrated intensity, counts")
      .def_readonly("I_calc", &Reflection::I_calc, "integrated intensity, counts")
      .def("__repr__", [](const Reflection& r) {
        return "Reflection(phase=" + std::to_string(r.component) + ", hkl=(" + std::to_string(r.hkl[0]) + ", " +
               std::to_string(r.hkl[1]) + ", " + std::to_string(r.hkl[2]) + ")" +
               format(", two_theta=%.4f, I_obs=%g, I_calc=%g)", r.two_theta_deg[0], r.I_obs, r.I_calc);
      });
}

void bind_results_class(py::module_& m) {
  py::class_<StageReport>(m, "StageReport", "One stage of refine_staged().")
      .def_readonly("level", &StageReport::level, "the manual level whose groups it refines (0 ... 9)")
      .def_readonly("name", &StageReport::name, "'cells and peak shift', ...")
      .def_readonly("cycles", &StageReport::cycles, "evaluations of the model, undone steps included")
      .def_readonly("Rwp", &StageReport::Rwp, "at its end: the lowest it reached")
      .def_readonly("stop", &StageReport::stop, "converged, rwp_constant or cycle_limit; none when every group is held")
      .def_readonly("held", &StageReport::held, "each group held in this stage, with the reason")
      .def("__repr__", [](const StageReport& s) {
        return "StageReport(level=" + std::to_string(s.level) + ", name='" + s.name + "', cycles=" +
               std::to_string(s.cycles) + format(", Rwp=%.5f, held=%d)", s.Rwp, static_cast<int>(s.held.size()));
      });
  py::class_<Results>(m, "Results", "What a refinement reports after evaluate() or refine().")
      .def_readonly("stop", &Results::stop)
      .def_readonly("stop_label", &Results::stop_label, "the ten-character label of the L.S. line")
      .def_readonly("cycles", &Results::cycles)
      .def_readonly("lowest_rwp_cycle", &Results::lowest_rwp_cycle,
                    "the cycle whose parameters gave the lowest Rwp, those restore_best() brings back (0: none)")
      .def_readonly("Rp", &Results::Rp)
      .def_readonly("Rwp", &Results::Rwp)
      .def_readonly("Rp2", &Results::Rp2)
      .def_readonly("Re", &Results::Re)
      .def_readonly("GOF", &Results::GOF)
      .def_readonly("Nobs", &Results::Nobs, "points of the analysis range")
      .def_readonly("Npar", &Results::Npar)
      .def_readonly("Nvar", &Results::Nvar)
      .def_property_readonly(
          "parameters",
          [](const Results& r) {
            py::dict by_name;
            for (const Parameter& p : r.parameters) by_name[py::str(p.name)] = py::cast(p);
            return by_name;
          },
          "dict: name -> Parameter (value, esd, refined), every parameter in the files' order")
      .def_readonly("stages", &Results::stages, "refine_staged() only: its stages")
      .def_readonly("warnings", &Results::warnings,
                    "refine_staged() only: what of the final model makes no physical sense")
      .def_readonly("phases", &Results::components)
      .def_readonly("reflections", &Results::reflections)
      .def_property_readonly(
          "two_theta", [](const py::object& self) { return column_view(self.cast<const Results&>().two_theta_deg, self); },
          "2theta of each point of the analysis range, deg")
      .def_property_readonly(
          "observed", [](const py::object& self) { return column_view(self.cast<const Results&>().observed, self); },
          "counts")
      .def_property_readonly(
          "calculated", [](const py::object& self) { return column_view(self.cast<const Results&>().calculated, self); },
          "counts")
      .def_property_readonly(
          "background", [](const py::object& self) { return column_view(self.cast<const Results&>().background, self); },
          "counts")
      .def_property_readonly(
          "difference",
          [](const Results& r) {
            py::array_t<float> difference(static_cast<py::ssize_t>(r.observed.size()));
            float* out = difference.mutable_data();
            for (std::size_t i = 0; i < r.observed.size(); ++i) out[i] = r.observed[i] - r.calculated[i];
            return difference;
          },
          "observed - calculated, counts")
      .def("__repr__", [](const Results& r) {
        const std::string stop = py::str(py::cast(r.stop).attr("name"));
        return "Results(stop=" + stop + ", cycles=" + std::to_string(r.cycles) +
               format(", Rp=%.5f, Rwp=%.5f, GOF=%.3f)", r.Rp, r.Rwp, r.GOF);
      });
}

void bind_correlation(py::module_& m) {
  py::class_<Correlation>(m, "Correlation", "The correlation matrix of the last cycle's variables.")
      .def_readonly("names", &Correlation::names,
                    "the variables by parameter name (a parameter tied to another shares its master's row)")
      .def_property_readonly(
          "matrix",
          [](const py::object& self) {
            const Correlation& c = self.cast<const Correlation&>();
            const auto n = static_cast<py::ssize_t>(c.size());
            py::array_t<double> view({n, n}, c.matrix.data(), self);
            view.attr("flags").attr("writeable") = false;
            return view;
          },
          "numpy array (n, n), row and column i are names[i]")
      .def("__len__", &Correlation::size)
      .def("__getitem__", [](const Correlation& c, const std::pair<std::string, std::string>& pair) {
        const auto index = [&](const std::string& name) {
          for (std::size_t i = 0; i < c.names.size(); ++i)
            if (c.names[i] == name) return i;
          throw py::key_error(name);
        };
        return c.at(index(pair.first), index(pair.second));
      });
}

void bind_progress(py::module_& m) {
  py::class_<CycleProgress>(m, "CycleProgress", "Given to the progress callback after each cycle.")
      .def_readonly("cycle", &CycleProgress::cycle)
      .def_readonly("Rwp", &CycleProgress::Rwp)
      .def_readonly("max_shift_over_esd", &CycleProgress::max_shift_over_esd,
                    "the largest |shift/e.s.d.| of the cycle's variables")
      .def("__repr__", [](const CycleProgress& p) {
        return "CycleProgress(cycle=" + std::to_string(p.cycle) +
               format(", Rwp=%.5f, max_shift_over_esd=%.3g)", p.Rwp, p.max_shift_over_esd);
      });
}

}  // namespace

void bind_results(py::module_& m) {
  bind_enums(m);
  bind_parameter(m);
  bind_phase(m);
  bind_reflection(m);
  bind_results_class(m);
  bind_correlation(m);
  bind_progress(m);
}

}  // namespace vesk::python
