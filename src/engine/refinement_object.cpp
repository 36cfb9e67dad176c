// vesk::Refinement: each call computes on the object's own context (engine/state.hpp),
// points its console at the object's log and its listing at its sink, and turns a stop of
// the computation into an Error.
#include "textio/context.hpp"
#include "vesk/refinement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>
#include <sstream>
#include <utility>

#include "diffraction/cell_volume.hpp"
#include "diffraction/preferred_orientation.hpp"
#include "diffraction/reflection_evaluation.hpp"
#include "diffraction/structure_factor.hpp"
#include "engine/analysis_range.hpp"
#include "engine/calculation_conditions.hpp"
#include "engine/log_lines.hpp"
#include "engine/parameter_names.hpp"
#include "engine/pattern_arrays.hpp"
#include "engine/pattern_display.hpp"
#include "engine/refinement.hpp"
#include "engine/reserve_copy.hpp"
#include "engine/selection_levels.hpp"
#include "engine/staged_refinement.hpp"
#include "engine/state.hpp"
#include "engine/stop_kinds.hpp"
#include "input/intensity_data.hpp"
#include "input/scattering_table.hpp"
#include "input/symmetry_table.hpp"
#include "lsq/matrix_inversion.hpp"
#include "lsq/profile_function.hpp"
#include "lsq/reflection_order.hpp"
#include "paramfiles/profile_file.hpp"
#include "paramfiles/structure_file.hpp"
#include "report/bragg_r_factors.hpp"
#include "state/parameter_positions.hpp"
#include "state/records.hpp"
#include "textio/channels.hpp"
#include "textio/free_format.hpp"
#include "textio/layout.hpp"
#include "textio/run_stop.hpp"
#include "textio/trimmed.hpp"

namespace vesk {

namespace {

using detail::Session;
using detail::State;

// For the length of one call: the console's output of the object's context to its log sink at the call's level, its input empty (the computation asks nothing), and the
// listing to its sink. Stops of the computation come out as Error.
class Call {
 public:
  Call(State& state, LogLevel level)
      : ctx_(state.ctx),
        log_lines_(state.log, state.least, level),
        text_lines_(state.listing),
        log_(&log_lines_),
        listing_(&text_lines_),
        previous_in_(&console_in(ctx_)),
        previous_out_(&console_out(ctx_)) {
    redirect_console(ctx_, no_input_, log_);
    previous_listing_ = redirect_listing(ctx_, &listing_);
  }
  ~Call() {
    log_.flush();
    listing_.flush();
    redirect_console(ctx_, *previous_in_, *previous_out_);
    redirect_listing(ctx_, previous_listing_);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  template <typename Work>
  auto run(Work work) {
    return as_engine_error(work);
  }

 private:
  Context& ctx_;
  LogLines log_lines_;
  TextLines text_lines_;
  std::ostream log_;
  std::ostream listing_;
  std::istringstream no_input_;
  std::istream* previous_in_;
  std::ostream* previous_out_;
  std::ostream* previous_listing_ = nullptr;
};

template <typename Work>
auto in_call(State& state, LogLevel level, Work work) {
  Call call(state, level);
  return call.run(work);
}

void require_loaded(const State& state) {
  if (!state.session.loaded) throw Error(ErrorKind::usage, "no job is loaded");
}

// The job title as the first record of the parameter files holds it: 70 characters.
std::string title70(const std::string& text) { return fixed_width_text(text, 70); }

// Ends a run of cycles at a stop request, between two cycles.
struct StopRequested {};

// The selection of one refine() call, given whenever the cycles ask for one; the progress
// of each cycle, the correlations of each solved cycle and the stop request.
class CallCycles : public CycleDriver {
 public:
  CallCycles(const Selection& selection, State& state) : selection_(selection), state_(state) {}

  int choose_mode(int) override {
    switch (selection_.kind) {
      case Selection::Kind::automatic: return 0;
      case Selection::Kind::level: return -1;
      case Selection::Kind::codes:
      case Selection::Kind::names: return -2;
    }
    return 0;
  }
  int select_level(int, int& struc) override {
    Context& ctx = state_.ctx;
    const int level = std::clamp(selection_.level, 0, 9);
    struc = level == 9 ? 1 : 0;
    SELECTC(ctx, level + 1, struc);
    return 0;
  }
  int select_codes(int, int) override {
    Context& ctx = state_.ctx;
    auto& psele = ctx.rec.psele;
    if (selection_.kind == Selection::Kind::names) {
      std::fill(std::begin(psele.ipar), std::end(psele.ipar), 0);
      for (auto& component : psele.iatp)
        for (auto& atom : component)
          for (int& code : atom) code = 0;
      const std::vector<ParameterSlot> slots = parameter_slots(ctx);
      for (const std::string& name : selection_.names) *find_slot(slots, name)->code = 1;
      return 0;
    }
    for (int p = 1; p <= kParCount; ++p)
      psele.ipar[p] = p < static_cast<int>(selection_.ipar.size()) ? selection_.ipar[static_cast<std::size_t>(p)] : 0;
    for (int k = 1; k <= kMaxComponents; ++k)
      for (int j = 1; j <= kMaxAtoms; ++j)
        for (int q = 1; q <= 5; ++q)
          psele.iatp[k][j][q] = k < static_cast<int>(selection_.iatp.size())
                                    ? selection_.iatp[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)][static_cast<std::size_t>(q)]
                                    : 0;
    return 0;
  }
  // The reserve copy is kept during a cycle's evaluation, before that cycle ends.
  void reserve_kept() override { lowest_rwp_cycle_ = cycles_done_ + 1; }
  void cycle_solved(int nvar) override;
  void cycle_done() override;
  int lowest_rwp_cycle() const { return lowest_rwp_cycle_; }

 private:
  const Selection& selection_;
  State& state_;
  int cycles_done_ = 0, lowest_rwp_cycle_ = 0;
  float max_shift_over_esd_ = 0.0f;  // of the cycle, when it solved
  const CycleRun* run_ = nullptr;

 public:
  void watch(const CycleRun& run) { run_ = &run; }
};

// The name of the first parameter carrying least-squares variable v.
std::string variable_name(const std::vector<ParameterSlot>& slots, int v) {
  for (const ParameterSlot& s : slots)
    if (*s.code == v) return s.name;
  return "v" + std::to_string(v);
}

void CallCycles::cycle_solved(int nvar) {
  Context& ctx = state_.ctx;
  auto& matrxe = ctx.rec.matrxe;
  max_shift_over_esd_ = 0.0f;
  for (int v = 1; v <= nvar; ++v)
    if (matrxe.esdv[v] > 0.0f)
      max_shift_over_esd_ = std::max(max_shift_over_esd_, std::fabs(matrxe.shift[v] / matrxe.esdv[v]));
  state_.session.inverse = inverse_rows(ctx, nvar);
}

// The number of variables of an inverse normal matrix held row-major.
std::size_t variables_of(const std::vector<double>& inverse) {
  return static_cast<std::size_t>(std::lround(std::sqrt(static_cast<double>(inverse.size()))));
}

// The correlation of variables i and j (0-based) in the inverse normal matrix C of n
// variables: C(i, j) / sqrt(C(i, i) C(j, j)), 1 on the diagonal, 0 beside a variable taken out
// of the solution (C(i, i) = 0).
double correlation_at(const std::vector<double>& inverse, std::size_t n, std::size_t i, std::size_t j) {
  if (i == j) return 1.0;
  const double d = inverse[i * n + i] * inverse[j * n + j];
  return d > 0.0 ? inverse[i * n + j] / std::sqrt(d) : 0.0;
}

// The correlations of an inverse normal matrix, the variables named after their parameters
// as the codes of the records number them.
Correlation correlation_of(Records& rec, const std::vector<double>& inverse) {
  Correlation c;
  const std::size_t n = variables_of(inverse);
  const std::vector<ParameterSlot> slots = parameter_slots(rec);
  for (std::size_t v = 1; v <= n; ++v) c.names.push_back(variable_name(slots, static_cast<int>(v)));
  c.matrix.assign(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) c.matrix[i * n + j] = correlation_at(inverse, n, i, j);
  return c;
}

void CallCycles::cycle_done() {
  ++cycles_done_;
  if (state_.progress && run_)
    state_.progress(CycleProgress{cycles_done_, run_->Rwp, max_shift_over_esd_});
  max_shift_over_esd_ = 0.0f;
  if (state_.stop_requested.exchange(false)) throw StopRequested{};
}

std::vector<Parameter> collect_parameters(Records& rec) {
  std::vector<Parameter> out;
  for (const ParameterSlot& s : parameter_slots(rec))
    out.push_back({s.name, s.component, s.label, *s.value * s.factor, *s.esd * s.factor, *s.code > 0});
  return out;
}

// The covariances of the components' scales, ncom x ncom row-major: the two scales' e.s.d.s
// times the correlation of their variables in the last solved cycle (0 where none is known).
// A scale tied to an earlier component's carries that one's variable, and its e.s.d., which
// the parameters report only for the earlier.
std::vector<double> scale_covariance(Records& rec, const std::vector<double>& inverse) {
  const auto ncom = static_cast<std::size_t>(std::max(rec.modelp.ncom, 0));
  const std::size_t n = variables_of(inverse);
  std::vector<int> variable(ncom);  // 0: fixed
  std::vector<double> esd(ncom);
  for (std::size_t k = 0; k < ncom; ++k) {
    variable[k] = rec.psele.ipar[pos_scale(static_cast<int>(k) + 1)];
    std::size_t carrier = 0;  // the first scale with this one's variable
    while (carrier < k && !(variable[k] > 0 && variable[carrier] == variable[k])) ++carrier;
    esd[k] = double(rec.parame.esd[pos_scale(static_cast<int>(carrier) + 1)]);
  }
  std::vector<double> covariance(ncom * ncom, 0.0);
  for (std::size_t k = 0; k < ncom; ++k)
    for (std::size_t j = 0; j < ncom; ++j) {
      const bool solved = variable[k] > 0 && variable[j] > 0 && std::size_t(std::max(variable[k], variable[j])) <= n;
      const double rho = k == j ? 1.0
                         : solved ? correlation_at(inverse, n, std::size_t(variable[k] - 1), std::size_t(variable[j] - 1))
                                  : 0.0;
      covariance[k * ncom + j] = rho * esd[k] * esd[j];
    }
  return covariance;
}

void collect_components(Records& rec, const std::vector<double>& inverse, Results& r) {
  auto& modelp = rec.modelp;
  auto& parame = rec.parame;
  float scale_sum = 0.0f;
  for (int k = 1; k <= modelp.ncom; ++k) scale_sum += scale(rec, k);
  const std::vector<double> covariance = scale_covariance(rec, inverse);
  const auto ncom = static_cast<std::size_t>(std::max(modelp.ncom, 0));
  for (int k = 1; k <= modelp.ncom; ++k) {
    Component c;
    c.k = k;
    for (int m = 1; m <= 6; ++m) {
      c.cell[static_cast<std::size_t>(m - 1)] = cell(rec, k, m);
      c.cell_esd[static_cast<std::size_t>(m - 1)] = parame.esd[pos_cell(k, m)];
    }
    SIGMAV(rec, k, modelp.laue[k], c.volume, c.volume_esd);
    c.scale = scale(rec, k);
    c.scale_esd = parame.esd[pos_scale(k)];
    if (scale_sum != 0.0f) {
      // w = s_k / S: dw/ds_k = (S - s_k) / S^2, dw/ds_j = -s_k / S^2 for the others, and
      // var(w) = sum over j, l of dw/ds_j dw/ds_l cov(s_j, s_l).
      c.weight_percent = 100.0f * scale(rec, k) / scale_sum;
      const double s_k = double(scale(rec, k)), S = double(scale_sum);
      std::vector<double> slope(ncom, -s_k / (S * S));
      slope[std::size_t(k - 1)] = (S - s_k) / (S * S);
      double variance = 0.0;
      for (std::size_t j = 0; j < ncom; ++j)
        for (std::size_t l = 0; l < ncom; ++l) variance += slope[j] * slope[l] * covariance[j * ncom + l];
      c.weight_percent_esd = static_cast<float>(100.0 * std::sqrt(std::max(variance, 0.0)));
    }
    const BraggFactors f = bragg_factors(rec, k);
    c.RB = f.r_bragg;
    c.RF = f.r_f;
    r.components.push_back(c);
  }
}

void collect_reflections(Records& rec, Results& r) {
  auto& yxdata = rec.yxdata;
  auto& reflec = rec.reflec;
  auto& tthxs = rec.tthxs;
  auto& strfac = rec.strfac;
  const int first = std::max(reflec.nrxa, 1);
  const int last = std::min(reflec.nrxb, kMaxReflections);
  for (int i = first; i <= last; ++i) {
    if (reflec.icmp[i] <= 0) continue;
    Reflection x;
    x.component = reflec.icmp[i];
    x.hkl = {reflec.hkl[i][1], reflec.hkl[i][2], reflec.hkl[i][3]};
    x.multiplicity = reflec.mf[i];
    x.d = reflec.dstar[i] > 0.0f ? 1.0f / reflec.dstar[i] : 0.0f;
    x.two_theta_deg = {tthxs.tthx[i][1], tthxs.tthx[i][2]};
    x.F_calc = strfac.fabs[i];
    x.I_obs = yxdata.Yscale * reflec.riobs[i];
    x.I_calc = yxdata.Yscale * reflec.rical[i];
    r.reflections.push_back(x);
  }
}

void collect_points(Records& rec, Results& r) {
  auto& yidata = rec.yidata;
  auto& yxdata = rec.yxdata;
  if (!(yxdata.ipa >= 1 && yxdata.ipb <= kMaxPoints && yxdata.ipa <= yxdata.ipb)) return;
  for (int n = yxdata.ipa; n <= yxdata.ipb; ++n) {
    float xpow[6];
    r.two_theta_deg.push_back(yidata.tth[n]);
    r.observed.push_back(yxdata.Yscale * yidata.yo[n]);
    r.calculated.push_back(yxdata.Yscale * yidata.yc[n]);
    r.background.push_back(yxdata.Yscale * background(rec, yidata.tth[n], xpow));
  }
}

Results collect(Records& rec, const Session& session) {
  Results r;
  const CycleRun& run = session.run;
  if (session.refined) {
    r.stop = session.cancelled ? Stop::cancelled : stop_of(session.status);
    r.stop_label = status_label(session.status);
  } else {
    r.stop_label = status_label(kNormal);
  }
  r.cycles = session.cycles;
  r.lowest_rwp_cycle = session.lowest_rwp_cycle;
  r.Rp = run.Rp;
  r.Rwp = run.Rwp;
  r.Rp2 = run.Rp2;
  r.Re = run.Re;
  r.GOF = run.GOF;
  r.Nobs = run.Nobs;
  r.Npar = run.Npar;
  r.Nvar = run.nvar;
  r.parameters = collect_parameters(rec);
  collect_components(rec, session.inverse, r);
  r.stages = session.stages;
  r.warnings = session.warnings;
  collect_reflections(rec, r);
  collect_points(rec, r);
  return r;
}

void warn_unreadable(Context& ctx, const std::string& path, const UnreadableLines& lines) {
  warn_if_unreadable(ctx, ParameterFile{path, path}, lines);
}

}  // namespace

void read_job(Context& ctx, const Job& job) {
  auto& yxdata = ctx.rec.yxdata;
  auto& dmpfct = ctx.rec.dmpfct;
  // The records of a new context are zero already, and clearing them would write every page.
  if (std::exchange(ctx.job_read, true)) reset_state(ctx);
  reset_reflection_notes(ctx);
  reset_structure_factor_notes(ctx);
  reset_preferred_orientation_notes(ctx);
  reset_display_notes(ctx);
  clear_reserve(ctx);
  vesk::listing(ctx) << rule72('-') << '\n';
  write_layout(ctx, kListing, "(2X,A70)", {title70(job.title)});
  if (job.pattern)
    load_pattern_arrays(ctx, *job.pattern);
  else
    read_intensity_data(ctx, job.data_file, job.data_file);
  read_scattering_table(ctx, job.ftable);
  read_symmetry_table(ctx, job.symope);
  read_profile_file(ctx, ParameterFile{job.profile_file, job.profile_file});
  read_structure_file(ctx, ParameterFile{job.structure_file, job.structure_file});

  const RangeBounds bounds = accepted_range(ctx);
  require_overlap(bounds);
  const float low = job.range_deg ? (*job.range_deg)[0] : bounds.low;
  const float high = job.range_deg ? (*job.range_deg)[1] : bounds.high;
  if (!bounds.accepts(low, high))
    stop_run("the analysis range: ", low, " to ", high, " degrees does not lie within the ",
             bounds.low, " to ", bounds.high, " degrees that the data and the reflection list accept");
  set_analysis_range(ctx, low, high);
  ARRANGE(ctx);

  yxdata.iwgt = 0;
  for (int g = 1; g <= kDampingGroups; ++g) {
    const float f = job.damping ? (*job.damping)[static_cast<std::size_t>(g - 1)] : kDefaultDamping;
    dmpfct.dmpf[g] = f == 0.0f ? kDefaultDamping : f;
  }
  dmpfct.ylim = ylim_normalised(ctx, job.ylim_counts ? *job.ylim_counts : default_ylim_counts(ctx));
}

namespace {

// Every name of a selection by names is a parameter of the model.
void check_names(Records& rec, const Selection& selection) {
  if (selection.kind != Selection::Kind::names) return;
  const std::vector<ParameterSlot> slots = parameter_slots(rec);
  for (const std::string& name : selection.names)
    if (!find_slot(slots, name)) throw Error(ErrorKind::usage, "no parameter is named \"" + name + "\"");
}

// Every code of a selection by codes that the cycles read lies within what the I4 fields of
// a structural parameter file hold, -999 ... 9999; the variables are numbered from them.
void check_codes(const Selection& selection) {
  if (selection.kind != Selection::Kind::codes) return;
  constexpr int kLowest = -999, kHighest = 9999;
  auto check = [](int code, const std::string& entry) {
    if (code < kLowest || code > kHighest)
      throw Error(ErrorKind::usage, "the selection code " + entry + " = " + std::to_string(code) +
                                        " lies outside -999 ... 9999, the codes a parameter file holds");
  };
  for (std::size_t p = 1; p <= static_cast<std::size_t>(kParCount) && p < selection.ipar.size(); ++p)
    check(selection.ipar[p], "ipar[" + std::to_string(p) + "]");
  for (std::size_t k = 1; k <= static_cast<std::size_t>(kMaxComponents) && k < selection.iatp.size(); ++k)
    for (std::size_t j = 1; j <= static_cast<std::size_t>(kMaxAtoms); ++j)
      for (std::size_t q = 1; q <= 5; ++q)
        check(selection.iatp[k][j][q], "iatp[" + std::to_string(k) + "][" + std::to_string(j) + "][" +
                                           std::to_string(q) + "]");
}

bool names_an_atom(Records& rec, const Selection& selection) {
  const std::vector<ParameterSlot> slots = parameter_slots(rec);
  for (const std::string& name : selection.names)
    if (find_slot(slots, name)->atom) return true;
  return false;
}

}  // namespace

Refinement::Refinement() : state_(std::make_unique<State>()) {}

Refinement::Refinement(const Job& job) : Refinement() { load(job); }

Refinement::Refinement(const Refinement& other) : state_(std::make_unique<State>(*other.state_)) {}

Refinement& Refinement::operator=(const Refinement& other) {
  if (this != &other) state_ = std::make_unique<State>(*other.state_);
  return *this;
}

Refinement::Refinement(Refinement&& other) noexcept = default;
Refinement& Refinement::operator=(Refinement&& other) noexcept = default;
Refinement::~Refinement() = default;

void Refinement::set_log(LogSink sink, LogLevel least) {
  state_->log = std::move(sink);
  state_->least = least;
}

void Refinement::set_listing(TextSink sink) { state_->listing = std::move(sink); }

void Refinement::on_progress(std::function<void(const CycleProgress&)> callback) {
  state_->progress = std::move(callback);
}

namespace {

// A state that holds no model, with the sinks of the given one.
std::unique_ptr<State> fresh_state(const State& sinks) {
  auto fresh = std::make_unique<State>();
  fresh->log = sinks.log;
  fresh->least = sinks.least;
  fresh->listing = sinks.listing;
  fresh->progress = sinks.progress;
  return fresh;
}

}  // namespace

void Refinement::load(const Job& job) {
  // The job is read into a fresh state, which replaces this one only when it has loaded, so
  // that a failed load leaves the model loaded before. An object that holds no model yet is
  // itself fresh and reads the job in place (a state is megabytes to clear), and is made
  // fresh again when the job fails: nothing of a failed job is left for the next.
  std::unique_ptr<State> fresh;
  if (state_->session.loaded) fresh = fresh_state(*state_);
  State& target = fresh ? *fresh : *state_;
  target.stop_requested = false;
  try {
    in_call(target, LogLevel::note, [&] { read_job(target.ctx, job); });
  } catch (...) {
    if (!fresh) state_ = fresh_state(*state_);
    throw;
  }
  target.session.job = job;
  target.session.loaded = true;
  if (fresh) state_.swap(fresh);
}

bool Refinement::loaded() const { return state_->session.loaded; }

Results Refinement::evaluate() {
  Context& ctx = state_->ctx;
  require_loaded(*state_);
  return in_call(*state_, LogLevel::progress, [&] {
    Session& s = state_->session;
    s.run = CycleRun{};
    evaluate_pattern(ctx, s.run);
    s.refined = false;
    s.cancelled = false;
    s.cycles = 0;
    s.stages.clear();
    s.warnings.clear();
    return collect(ctx, s);
  });
}

Results Refinement::refine() {
  require_loaded(*state_);
  return refine(state_->session.job.selection, state_->session.job.cycle_limit);
}

Results Refinement::refine(const Selection& selection, int cycle_limit) {
  Context& ctx = state_->ctx;
  require_loaded(*state_);
  return in_call(*state_, LogLevel::progress, [&] {
    check_names(ctx, selection);
    check_codes(selection);
    Session& s = state_->session;
    RefinementCycles cycles_state;
    cycles_state.cycle_limit = cycle_limit;
    if (selection.kind == Selection::Kind::codes) cycles_state.struc = selection.refine_structure ? 1 : 0;
    if (selection.kind == Selection::Kind::names) cycles_state.struc = names_an_atom(ctx, selection) ? 1 : 0;
    CallCycles cycles(selection, *state_);
    cycles.watch(cycles_state.run);
    s.cancelled = false;
    try {
      s.status = run_cycles(ctx, cycles_state, cycles);
    } catch (const StopRequested&) {
      // The parameters of the lowest Rwp, evaluated once more for their factors.
      s.cancelled = true;
      s.status = kTerminated;
      restore_reserve(ctx);
      evaluate_pattern(ctx, cycles_state.run);
    }
    s.run = cycles_state.run;
    s.cycles = cycles_state.cycle;
    s.lowest_rwp_cycle = cycles.lowest_rwp_cycle();
    s.refined = true;
    s.stages.clear();
    s.warnings.clear();
    return collect(ctx, s);
  });
}

namespace {

// A phase whose weight fraction is not above its own e.s.d. is not shown to be there.
void warn_of_weight_fractions(Results& r) {
  if (r.components.size() < 2) return;
  for (const Component& c : r.components) {
    if (c.weight_percent > c.weight_percent_esd) continue;
    char text[128];
    std::snprintf(text, sizeof text, "the weight fraction of phase %d, %.2f %%, is not above its e.s.d. %.2f %%", c.k,
                  static_cast<double>(c.weight_percent), static_cast<double>(c.weight_percent_esd));
    r.warnings.push_back(text);
  }
}

}  // namespace

Results Refinement::refine_staged(const StagedOptions& options) {
  Context& ctx = state_->ctx;
  require_loaded(*state_);
  if (options.stage_cycle_limit < 1 || options.stage_cycle_limit > 1000)
    throw Error(ErrorKind::usage, "the cycle limit of a stage must lie within 1 ... 1000, not " +
                                      std::to_string(options.stage_cycle_limit));
  return in_call(*state_, LogLevel::progress, [&] {
    Session& s = state_->session;
    StagedHooks hooks;
    hooks.progress = state_->progress;
    hooks.stop_requested = [this] { return state_->stop_requested.exchange(false); };
    StagedOutcome outcome = refine_in_stages(ctx, options, hooks);
    s.run = outcome.run;
    s.status = outcome.cancelled ? kTerminated : outcome.status;
    s.cancelled = outcome.cancelled;
    s.cycles = outcome.cycles;
    s.lowest_rwp_cycle = 0;
    s.refined = true;
    s.inverse = std::move(outcome.inverse);
    s.stages = std::move(outcome.stages);
    s.warnings = std::move(outcome.warnings);
    Results r = collect(ctx, s);
    warn_of_weight_fractions(r);
    for (std::size_t i = s.warnings.size(); i < r.warnings.size(); ++i)
      say(ctx, " Warning: " + r.warnings[i] + ".");
    s.warnings = r.warnings;
    return r;
  });
}

Results Refinement::results() const {
  Context& ctx = state_->ctx;
  require_loaded(*state_);
  return in_call(*state_, LogLevel::progress, [&] { return collect(ctx, state_->session); });
}

bool Refinement::restore_best() {
  Context& ctx = state_->ctx;
  require_loaded(*state_);
  return in_call(*state_, LogLevel::progress, [&] { return restore_reserve(ctx); });
}

void Refinement::request_stop() { state_->stop_requested = true; }

std::vector<Parameter> Refinement::parameters() const {
  Context& ctx = state_->ctx;
  require_loaded(*state_);
  return in_call(*state_, LogLevel::progress, [&] { return collect_parameters(ctx); });
}

Parameter Refinement::parameter(std::string_view name) const {
  for (Parameter& p : parameters())
    if (p.name == name) return std::move(p);
  throw Error(ErrorKind::usage, "no parameter is named \"" + std::string(name) + "\"");
}

void Refinement::set_parameter(std::string_view name, float value) {
  Context& ctx = state_->ctx;
  require_loaded(*state_);
  in_call(*state_, LogLevel::progress, [&] {
    const std::vector<ParameterSlot> slots = parameter_slots(ctx);
    const ParameterSlot* slot = find_slot(slots, name);
    if (!slot) throw Error(ErrorKind::usage, "no parameter is named \"" + std::string(name) + "\"");
    *slot->value = value / slot->factor;
  });
}

Correlation Refinement::correlation() const {
  Context& ctx = state_->ctx;
  require_loaded(*state_);
  return in_call(*state_, LogLevel::progress, [&] { return correlation_of(ctx, state_->session.inverse); });
}

void Refinement::write_profile_file(const std::string& path, Durability durability) const {
  Context& ctx = state_->ctx;
  require_loaded(*state_);
  in_call(*state_, LogLevel::note, [&] {
    const ParameterFile file{path, path, FileKind::user_named, durability};
    warn_unreadable(ctx, path, vesk::write_profile_file(ctx, file, title70(state_->session.job.title)));
  });
}

void Refinement::write_structure_file(const std::string& path, Durability durability) const {
  Context& ctx = state_->ctx;
  require_loaded(*state_);
  in_call(*state_, LogLevel::note, [&] {
    const ParameterFile file{path, path, FileKind::user_named, durability};
    warn_unreadable(ctx, path, vesk::write_structure_file(ctx, file, title70(state_->session.job.title)));
  });
}

void Refinement::write_display_file(const std::string& path) const {
  Context& ctx = state_->ctx;
  require_loaded(*state_);
  in_call(*state_, LogLevel::note, [&] { vesk::write_display_file(ctx, path, 1); });
}

}  // namespace vesk
