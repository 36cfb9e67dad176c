#include "series_run.hpp"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include <vesk/refinement.hpp>

#include "merge.hpp"
#include "output_lock.hpp"
#include "pattern_list.hpp"
#include "pattern_record.hpp"
#include "progress.hpp"
#include "prep_error.hpp"
#include "radiation.hpp"
#include "refine_pattern.hpp"
#include "seq_error.hpp"
#include "worker_pool.hpp"

namespace vesk::seq {

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int) { interrupted = 1; }

// Ctrl-C and kill end the run between patterns, with results.tsv written for those done.
class InterruptGuard {
 public:
  InterruptGuard() {
    interrupted = 0;
    struct sigaction a {};
    a.sa_handler = on_interrupt;  // no SA_RESTART: a wait for the workers returns at once
    sigaction(SIGINT, &a, &old_int_);
    sigaction(SIGTERM, &a, &old_term_);
  }
  ~InterruptGuard() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }

 private:
  struct sigaction old_int_ {}, old_term_ {};
};

void require_file(const std::string& path, const char* what) {
  std::ifstream in(path);
  if (!in) fail(path, ": cannot be opened (", what, ")");
}

// The parameters of the model in the start files, counted on the first intensity data file
// of the list; 0 when none loads.
std::size_t model_parameters(const std::vector<PatternEntry>& all, const SeriesOptions& o) {
  for (const PatternEntry& p : all) {
    if (!is_intensity_file(p.path)) continue;
    try {
      Job job;
      job.data_file = p.path;
      job.profile_file = o.profile;
      job.structure_file = o.structure;
      return Refinement(job).parameters().size();
    } catch (const Error&) {
    }
  }
  return 0;
}

// The default range when the patterns' scans differ: said, with what bounds it, and refused
// when it leaves a pattern fewer points than the model has parameters.
std::array<float, 2> chosen_range(const CommonRange& c, const std::vector<PatternEntry>& all, const SeriesOptions& o) {
  std::ostringstream text;
  text << std::fixed;
  text.precision(3);
  text << "the 2theta range " << c.range_deg[0] << " to " << c.range_deg[1] << " degrees, which every pattern covers";
  const std::string bounds = c.low_by == c.high_by ? c.low_by + " bounds it below and above"
                                                   : c.low_by + " bounds it below, " + c.high_by + " above";
  const std::size_t parameters = model_parameters(all, o);
  if (parameters > 0 && c.fewest_points < static_cast<long>(parameters))
    fail(text.str(), " (", bounds, "), leaves ", c.fewest_points, " points of ", c.fewest_by, ", fewer than the ",
         parameters, " parameters of the model: leave the short pattern out or give --range LO HI");
  std::cerr << "vesk-seq: " << text.str() << " (" << tsv_escape(bounds) << "); --range LO HI chooses another\n";
  return c.range_deg;
}

// The series' own model from the first pattern, then each of --model-from from its pattern on,
// in pattern order; their files checked.
std::vector<Model> series_models(const SeriesOptions& o, const std::vector<PatternEntry>& all) {
  std::vector<Model> models{Model{1, "ftable.d", "symope.d", {o.profile, o.structure}}};
  for (const SeriesOptions::ModelFrom& m : o.models_from) {
    const auto named = std::find_if(all.begin(), all.end(), [&](const PatternEntry& p) {
      return p.path == m.pattern || fs::path(p.path).filename() == fs::path(m.pattern).filename();
    });
    if (named == all.end()) fail("--model-from ", m.pattern, ": no pattern of the series is named so");
    const std::string dir = m.dir + "/";
    Model model{named->number, dir + "ftable.d", dir + "symope.d",
                {dir + fs::path(o.profile).filename().string(), dir + fs::path(o.structure).filename().string()}};
    for (const std::string& f : {model.ftable, model.symope, model.start.profile, model.start.structure})
      require_file(f, "--model-from: the job folder must hold it");
    if (std::any_of(models.begin(), models.end(), [&](const Model& k) { return k.first == model.first; }))
      fail("--model-from ", m.pattern, ": the series has a model from that pattern already");
    models.push_back(model);
  }
  std::sort(models.begin(), models.end(), [](const Model& a, const Model& b) { return a.first < b.first; });
  return models;
}

SeriesSetup make_setup(const SeriesOptions& o, const std::vector<PatternEntry>& all) {
  SeriesSetup s;
  s.out = o.out;
  s.models = series_models(o, all);
  s.profile_name = fs::path(o.profile).filename().string();
  s.structure_name = fs::path(o.structure).filename().string();
  s.automatic = o.automatic;
  s.staged = o.staged;
  s.level = o.level;
  s.wavelength = o.wavelength;
  s.damping = o.damping;
  s.ylim_counts = o.ylim_counts;
  s.cycle_limit = o.cycle_limit;
  if (!o.wavelength.empty()) {
    try {
      prep::parse_radiation(o.wavelength);
    } catch (const prep::PrepError& e) {
      fail("--wavelength: ", e.what());
    }
  }
  if (o.range_deg) s.range_deg = o.range_deg;
  else if (const auto common = common_range(all, o.profile)) s.range_deg = chosen_range(*common, all, o);
  s.choices = o.refinement_choices();
  if (s.range_deg && !o.range_deg)
    s.choices += " common range " + std::to_string((*s.range_deg)[0]) + " " + std::to_string((*s.range_deg)[1]);
  return s;
}

// A series allocates and frees the same large blocks for every pattern (the points of the
// display file, the results): they stay in the heap instead of being mapped and unmapped
// each time, which costs a third of the time of a pattern.
void keep_large_blocks_in_heap() {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
}

// Which patterns of the run are done, whether one ended in error, and the rows of those
// whose record could not be written (they are in results.tsv, and refined again next run).
struct Outcome {
  Outcome() = default;
  explicit Outcome(std::size_t patterns) : done(patterns, 0) {}

  std::vector<char> done;
  std::map<std::size_t, Row> unrecorded;
  std::map<std::string, int> statuses;
  bool any_error = false;

  void add(std::size_t i, const Row& row) {
    done[i] = 1;
    ++statuses[row.cell("status")];
    any_error = any_error || row.cell("status") == "error";
  }
  void add(std::size_t i, const Refined& refined) {
    add(i, refined.row);
    if (!refined.recorded) unrecorded[i] = refined.row;
  }
};

// Each pattern from the last good result before it (the start files at first).
Outcome run_sequential(const SeriesSetup& setup, const std::vector<PatternEntry>& patterns,
                       const StartFiles& start_files, Progress& progress) {
  StartFiles start = start_files;
  Outcome outcome(patterns.size());
  for (std::size_t i = 0; i < patterns.size() && !interrupted; ++i) {
    const PatternEntry& p = patterns[i];
    // A pattern that begins another model starts from its files, not from another model's result.
    if (const Model& model = model_of(setup, p); model.first == p.number) start = model.start;
    const std::string inputs = pattern_inputs(setup, p, start);
    Refined r;
    if (std::optional<Row> row = done_row(setup, p, inputs)) r = {*row, true};
    else r = refine_pattern(setup, p, start, inputs);
    if (good_status(r.row.cell("status"))) {
      const std::string folder = pattern_folder(setup, p);
      start = {folder + "/" + kRefinedProfile, folder + "/" + kRefinedStructure};
    }
    outcome.add(i, r);
    progress.advance(r.row);
  }
  return outcome;
}

// Every pattern from the start files of its model; `inputs` holds each pattern's fingerprint.
Outcome run_independent(const SeriesSetup& setup, const std::vector<PatternEntry>& patterns,
                        const std::vector<std::string>& inputs, int workers,
                        Progress& progress) {
  Outcome outcome(patterns.size());
  // The record of a pattern done with these inputs, or one this run made to be refined again.
  std::vector<char> attempted(patterns.size(), 0);
  auto current_record = [&](std::size_t i) -> std::optional<PatternRecord> {
    auto record = read_record(pattern_folder(setup, patterns[i]));
    if (record && (record->inputs == inputs[i] || (attempted[i] && record->inputs == kRetryInputs))) return record;
    return std::nullopt;
  };
  std::vector<std::size_t> tasks;
  for (std::size_t i = 0; i < patterns.size(); ++i)
    if (!done_row(setup, patterns[i], inputs[i])) tasks.push_back(i);
  if (workers <= 1) {
    for (std::size_t i : tasks) {
      if (interrupted) break;
      const Refined r = refine_pattern(setup, patterns[i], model_of(setup, patterns[i]).start, inputs[i]);
      attempted[i] = 1;
      if (!r.recorded) outcome.unrecorded[i] = r.row;
      progress.advance(r.row);
    }
  } else {
    // A worker cannot hand back a row it could not record: its message on standard error
    // says why, and the row says where to look.
    auto unrecorded = [&](std::size_t i, const std::string& why) {
      outcome.unrecorded[i] = error_row(patterns[i], why);
      return outcome.unrecorded[i];
    };
    WorkerTasks calls;
    calls.work = [&](std::size_t i) {
      const Refined r = refine_pattern(setup, patterns[i], model_of(setup, patterns[i]).start, inputs[i]);
      if (!r.recorded) std::fprintf(stderr, "vesk-seq: %s\n", r.row.cell("message").c_str());
    };
    calls.done = [&](std::size_t i) {
      attempted[i] = 1;
      const auto record = current_record(i);
      progress.advance(record ? record->row
                              : unrecorded(i, "its result could not be recorded (the message above says why); "
                                              "the next run refines it again"));
    };
    calls.lost = [&](std::size_t i, const std::string& why) {
      // Stopped from outside (the run cancelled, a worker killed): not a result of the pattern.
      if (interrupted) return;
      attempted[i] = 1;
      const std::string message = why + "; the next run refines it again";
      try {
        record_retry(setup, patterns[i], message);
        progress.advance(error_row(patterns[i], message));
      } catch (const SeqError& e) {
        progress.advance(unrecorded(i, message + " (" + e.what() + ")"));
      }
    };
    run_workers(tasks, workers, calls, interrupted);
  }
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (auto it = outcome.unrecorded.find(i); it != outcome.unrecorded.end()) outcome.add(i, it->second);
    else if (const auto record = current_record(i)) outcome.add(i, record->row);
  }
  return outcome;
}

// Refuses a start file that lies in the output folder, where the run writes its results.
void require_outside(const std::string& file, const std::string& out, const char* option) {
  std::error_code ec;
  const fs::path f = fs::weakly_canonical(file, ec), o = fs::weakly_canonical(out, ec);
  const auto rel = f.lexically_relative(o);
  if (!rel.empty() && *rel.begin() != "..")
    fail(option, " ", file, ": the start file lies in the output folder ", out,
         ", where the run writes its results; copy it to the job folder and name the copy");
}

// The temporaries of writes that a killed run left in the output folder and the patterns'
// folders: the run that owns the folder now is the only one writing there. Only names that
// say they are vesk-seq's temporaries go; a user's files stay, whatever their names.
void remove_temporaries(const std::string& out, const std::vector<PatternEntry>& patterns, const SeriesSetup& setup) {
  std::vector<std::string> folders{out};
  for (const PatternEntry& p : patterns) folders.push_back(pattern_folder(setup, p));
  for (const std::string& folder : folders) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (is_temporary(it->path().filename().string()) && it->is_regular_file(ec)) fs::remove(it->path(), ec);
  }
}

// The worker processes: as asked, but no more than the open-file limit allows (each worker
// holds two pipe ends in this process), with a note when capped.
int capped_workers(const SeriesOptions& o) {
  const int asked = worker_count(o);
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return asked;
  constexpr rlim_t kReserved = 32;  // the run's own files: patterns, records, tables
  const int allowed = files.rlim_cur > kReserved + 2 ? static_cast<int>((files.rlim_cur - kReserved) / 2) : 1;
  if (asked <= allowed) return asked;
  std::cerr << "vesk-seq: --jobs " << asked << ": the open-file limit of " << files.rlim_cur
            << " (ulimit -n) allows " << allowed << " worker processes; " << allowed << " are used\n";
  return allowed;
}

// The closing lines of a run: the patterns by status, the time, where the results are.
void print_summary(const Outcome& outcome, std::size_t total, double seconds, const std::string& results) {
  std::ostringstream line;
  line << "vesk-seq: " << total << (total == 1 ? " pattern:" : " patterns:");
  const char* sep = " ";
  for (const auto& [status, n] : outcome.statuses) {
    line << sep << n << ' ' << status;
    sep = ", ";
  }
  const auto left = std::count(outcome.done.begin(), outcome.done.end(), 0);
  if (left > 0) line << sep << left << " not refined" << (interrupted ? " (interrupted)" : "");
  line.precision(1);
  line << std::fixed << "; " << seconds << " s; results in " << results << "\n";
  if (!outcome.unrecorded.empty() || left > 0)
    line << "vesk-seq: run the same command again to refine the patterns not done\n";
  std::cerr << line.str();
}

}  // namespace

int run_series(const SeriesOptions& o) {
  for (const std::string& f : {std::string("ftable.d"), std::string("symope.d")})
    require_file(f, "the job folder must hold it: run vesk-prep first");
  require_file(o.profile, "start profile parameter file");
  require_file(o.structure, "start structural parameter file");
  require_outside(o.profile, o.out, "--profile");
  require_outside(o.structure, o.out, "--structure");

  const std::vector<PatternEntry> all = pattern_entries(o.patterns);
  check_patterns(all);
  const ShardBounds bounds = shard_bounds(all.size(), o.shard, o.shards);
  const std::vector<PatternEntry> patterns(all.begin() + static_cast<std::ptrdiff_t>(bounds.first),
                                           all.begin() + static_cast<std::ptrdiff_t>(bounds.last));
  const SeriesSetup setup = make_setup(o, all);

  std::error_code ec;
  fs::create_directories(o.out, ec);
  if (ec) fail(o.out, ": cannot be made (", ec.message(), ")");
  const OutputLock lock(o.out);
  remove_temporaries(o.out, patterns, setup);
  std::string names;  // the list as one text: names cannot hold a NUL
  for (const PatternEntry& p : all) names += p.path + '\0';
  write_atomically(o.out + "/" + kShardFile, shard_text(o.shard, o.shards, static_cast<long>(all.size()),
                                                        inputs_fingerprint({}, names), setup.choices));

  const StartFiles start{o.profile, o.structure};
  keep_large_blocks_in_heap();
  Outcome outcome;
  // Each pattern's inputs are read and fingerprinted once: in independent mode here, for the
  // patterns already done and those to do alike; in sequential mode as each pattern's start
  // files become known.
  std::vector<std::string> inputs;
  std::size_t already = 0;
  if (o.independent)
    for (const PatternEntry& p : patterns) {
      inputs.push_back(pattern_inputs(setup, p, model_of(setup, p).start));
      already += done_row(setup, p, inputs.back()).has_value();
    }
  Progress progress(patterns.size(), already);
  {
    InterruptGuard guard;
    outcome = o.independent ? run_independent(setup, patterns, inputs, capped_workers(o), progress)
                            : run_sequential(setup, patterns, start, progress);
  }
  progress.finish();
  // The rows of the patterns done, in pattern order, read back from their records.
  const std::string results = o.out + "/" + kResultsFile;
  write_results(results, [&](const std::function<void(const Row&)>& each) {
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      if (!outcome.done[i]) continue;
      if (auto it = outcome.unrecorded.find(i); it != outcome.unrecorded.end()) each(it->second);
      else if (const auto record = read_record(pattern_folder(setup, patterns[i]))) each(record->row);
    }
  });
  print_summary(outcome, patterns.size(), progress.seconds(), results);
  if (interrupted) return 130;
  if (std::count(outcome.done.begin(), outcome.done.end(), 0) > 0) return 1;
  return outcome.any_error ? 1 : 0;
}

}  // namespace vesk::seq
