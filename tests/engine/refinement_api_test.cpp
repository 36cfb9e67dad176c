// The refinement object as a program uses it: two objects on two threads at once, a stop
// requested from another thread, a selection per call by names, parameters set by name,
// a failed load, a pattern given as arrays, copies, correlations, log levels and the kinds
// of its errors.
#include "vesk/refinement.hpp"
#include "vesk/limits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "state/parameter_positions.hpp"
#include "support/example_job.hpp"
#include "support/private_dir.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// The small two-peak data set of tests/data/mini (two wavelength lines), automatic mode.
Job mini_job() {
  const fs::path mini = fs::path(VESK_SOURCE_DIR) / "tests/data/mini";
  Job job;
  job.title = "mini job";
  job.data_file = (mini / "mini.dat").string();
  job.ftable = (mini / "ftable.d").string();
  job.symope = (mini / "symope.d").string();
  job.profile_file = (mini / "reflexa.d").string();
  job.structure_file = (mini / "atomsa.d").string();
  job.range_deg = std::array<float, 2>{20.0f, 21.0f};
  job.ylim_counts = 5.0f;
  job.damping = std::array<float, 10>{0.5f, 0.5f, 1, 1, 1, 1, 1, 0.8f, 1, 1};
  job.selection.kind = Selection::Kind::automatic;
  return job;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The mini job with a peak shift of more polynomial terms than the four the model uses (nspc
// 3, ntmx 5), which each refinement tells once: "the peak shift uses the four terms t0 ... t3
// only". Its profile file is written into the folder.
Job mini_job_with_a_note(const PrivateDir& dir) {
  Job job = mini_job();
  std::string text = read_file(job.profile_file);
  const std::string switches = "\n    1    1    2    1    0    0    0    0    0    1    1    1\n";
  text.replace(text.find(switches), switches.size(), "\n    1    1    2    3    5    0    0    0    0    1    1    1\n");
  dir.write("reflexa.d", text);
  job.profile_file = dir.file("reflexa.d");
  return job;
}

// Everything a refinement reports and writes, to compare runs exactly.
struct Outcome {
  Results results;
  std::string listing, profile, structure, display;
  std::string warnings;  // the notes and warnings told, a line each
};

// `first_cycle` is called once, at the progress of the refinement's first cycle; a job that
// fails is loaded first when one is given.
Outcome refine_and_write(const Job& job, const std::string& folder,
                         const std::function<void()>& first_cycle = {}, const Job* failing = nullptr) {
  Outcome o;
  Refinement r;
  if (failing) {
    EXPECT_THROW(r.load(*failing), Error);
  }
  r.set_listing([&](std::string_view text) { o.listing += text; });
  r.set_log([&](LogLevel, std::string_view line) { (o.warnings += line) += '\n'; }, LogLevel::warning);
  if (first_cycle)
    r.on_progress([&, called = false](const CycleProgress&) mutable {
      if (!std::exchange(called, true)) first_cycle();
    });
  r.load(job);
  o.results = r.refine();
  r.write_profile_file(folder + "/reflex.d");
  r.write_structure_file(folder + "/atoms.d");
  r.write_display_file(folder + "/xydata");
  o.profile = read_file(folder + "/reflex.d");
  o.structure = read_file(folder + "/atoms.d");
  o.display = read_file(folder + "/xydata");
  return o;
}

void expect_same_results(const Results& a, const Results& b) {
  EXPECT_EQ(a.stop, b.stop);
  EXPECT_EQ(a.cycles, b.cycles);
  EXPECT_EQ(a.lowest_rwp_cycle, b.lowest_rwp_cycle);
  EXPECT_EQ((std::array{a.Rp, a.Rwp, a.Rp2, a.Re, a.GOF}), (std::array{b.Rp, b.Rwp, b.Rp2, b.Re, b.GOF}));
  EXPECT_EQ((std::array{a.Nobs, a.Npar, a.Nvar}), (std::array{b.Nobs, b.Npar, b.Nvar}));
  ASSERT_EQ(a.parameters.size(), b.parameters.size());
  for (std::size_t i = 0; i < a.parameters.size(); ++i) {
    EXPECT_EQ(a.parameters[i].name, b.parameters[i].name);
    EXPECT_EQ(a.parameters[i].value, b.parameters[i].value) << a.parameters[i].name;
    EXPECT_EQ(a.parameters[i].esd, b.parameters[i].esd) << a.parameters[i].name;
    EXPECT_EQ(a.parameters[i].refined, b.parameters[i].refined) << a.parameters[i].name;
  }
  ASSERT_EQ(a.components.size(), b.components.size());
  for (std::size_t k = 0; k < a.components.size(); ++k) {
    EXPECT_EQ(a.components[k].cell, b.components[k].cell);
    EXPECT_EQ(a.components[k].volume, b.components[k].volume);
    EXPECT_EQ(a.components[k].weight_percent, b.components[k].weight_percent);
    EXPECT_EQ(a.components[k].RB, b.components[k].RB);
  }
  ASSERT_EQ(a.reflections.size(), b.reflections.size());
  for (std::size_t i = 0; i < a.reflections.size(); ++i) {
    EXPECT_EQ(a.reflections[i].hkl, b.reflections[i].hkl);
    EXPECT_EQ(a.reflections[i].two_theta_deg, b.reflections[i].two_theta_deg);
    EXPECT_EQ(a.reflections[i].I_obs, b.reflections[i].I_obs);
    EXPECT_EQ(a.reflections[i].I_calc, b.reflections[i].I_calc);
  }
  EXPECT_EQ(a.two_theta_deg, b.two_theta_deg);
  EXPECT_EQ(a.observed, b.observed);
  EXPECT_EQ(a.calculated, b.calculated);
  EXPECT_EQ(a.background, b.background);
}

void expect_same_outcome(const Outcome& a, const Outcome& b) {
  expect_same_results(a.results, b.results);
  EXPECT_EQ(a.listing, b.listing);
  EXPECT_EQ(a.profile, b.profile);
  EXPECT_EQ(a.structure, b.structure);
  EXPECT_EQ(a.display, b.display);
  EXPECT_EQ(a.warnings, b.warnings);
}

// Holds each of two refinements at the progress of its first cycle until the other has
// reached its own: both are then under way at the same moment, which two refinements that
// took turns (one call held until the other's had returned) never are. Such a refinement
// would wait for ever, so the wait gives up after two minutes and the meeting is missed.
class Meeting {
 public:
  void arrive() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    all_there_.notify_all();
    if (!all_there_.wait_for(lock, std::chrono::minutes(2), [&] { return arrived_ >= 2; })) missed_ = true;
  }
  bool met() const {
    std::lock_guard lock(mutex_);
    return arrived_ == 2 && !missed_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable all_there_;
  int arrived_ = 0;
  bool missed_ = false;
};

// Two different jobs refined at once on two threads, three times over, give each exactly
// what it gives alone: every value, the listing, every file written and every note told. Each
// round holds both at their first cycle until the other has reached it, so that they truly
// overlap.
TEST(RefinementThreads, TwoAtOnceGiveEachWhatItGivesAlone) {
  PrivateDir dir;
  fs::create_directories(dir.path() / "a");
  fs::create_directories(dir.path() / "b");
  const Job a = example_job("job A"), b = mini_job_with_a_note(dir);
  const Outcome alone_a = refine_and_write(a, dir.file("a"));
  const Outcome alone_b = refine_and_write(b, dir.file("b"));
  ASSERT_EQ(alone_a.results.stop, Stop::converged);
  ASSERT_GT(alone_b.results.cycles, 1);
  // Job B's note is told by each of its refinements in this process, alone and at once with
  // A: a tell-once flag held process-wide (a static) would tell it to the first alone.
  const std::string note = "Note: ntmx is above 4; the peak shift uses the four terms t0 ... t3 only.";
  const auto told = alone_b.warnings.find(note);
  EXPECT_NE(told, std::string::npos) << alone_b.warnings;
  EXPECT_EQ(alone_b.warnings.find(note, told + 1), std::string::npos) << "told more than once";

  for (int round = 0; round < 3; ++round) {
    const std::string fa = dir.file("a" + std::to_string(round)), fb = dir.file("b" + std::to_string(round));
    fs::create_directories(fa);
    fs::create_directories(fb);
    Meeting meeting;
    auto run = [&meeting](const Job& job, const std::string& folder) {
      return refine_and_write(job, folder, [&meeting] { meeting.arrive(); });
    };
    std::future<Outcome> together_a = std::async(std::launch::async, run, std::cref(a), fa);
    std::future<Outcome> together_b = std::async(std::launch::async, run, std::cref(b), fb);
    expect_same_outcome(together_a.get(), alone_a);
    expect_same_outcome(together_b.get(), alone_b);
    EXPECT_TRUE(meeting.met()) << "the two refinements did not run at the same time";
  }
}

// Two objects whose calls alternate on one thread keep their models apart.
TEST(RefinementThreads, ObjectsWhoseCallsAlternateKeepTheirModels) {
  Refinement a(example_job()), b(mini_job());
  const Results a0 = a.evaluate(), b0 = b.evaluate();
  const float cell = a.parameter("c1.a").value;
  a.set_parameter("c1.a", cell + 0.001f);
  expect_same_results(b.results(), b0);
  EXPECT_NE(a.evaluate().Rwp, a0.Rwp);
  expect_same_results(b.evaluate(), b0);
  a.set_parameter("c1.a", cell);
  expect_same_results(a.evaluate(), a0);
}

// A stop requested from another thread while the cycles run ends the refinement after the
// cycle it is in, with the parameters of its lowest Rwp.
TEST(RefinementStop, ARequestFromAnotherThreadEndsAfterTheCycleWithTheLowestRwp) {
  Refinement r(example_job());
  std::promise<void> asked;
  std::future<void> asked_done = asked.get_future();
  std::vector<CycleProgress> seen;
  std::thread stopper;
  r.on_progress([&](const CycleProgress& p) {
    seen.push_back(p);
    if (p.cycle == 2) {
      // Another thread asks; the cycles go on only once it has.
      stopper = std::thread([&] {
        r.request_stop();
        asked.set_value();
      });
      asked_done.wait();
    }
  });
  const Results stopped = r.refine();
  stopper.join();

  EXPECT_EQ(stopped.stop, Stop::cancelled);
  EXPECT_EQ(stopped.cycles, 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].cycle, 1);
  EXPECT_GT(seen[0].max_shift_over_esd, 0.0f);
  // The state of the lowest Rwp, evaluated once more (its profile windows from that state).
  const float lowest = std::min(seen[0].Rwp, seen[1].Rwp);
  EXPECT_NEAR(stopped.Rwp, lowest, 1e-3f * lowest);
  EXPECT_EQ(stopped.lowest_rwp_cycle, seen[0].Rwp <= seen[1].Rwp ? 1 : 2);

  // The request was used up: the next refine() runs to its stop rule.
  r.on_progress({});
  EXPECT_EQ(r.refine().stop, Stop::converged);
}

// The progress reaches the caller once per cycle, the same cycles the results count.
TEST(RefinementStop, ProgressComesAfterEveryCycle) {
  Refinement r(mini_job());
  std::vector<int> cycles;
  r.on_progress([&](const CycleProgress& p) { cycles.push_back(p.cycle); });
  const Results done = r.refine();
  ASSERT_EQ(static_cast<int>(cycles.size()), done.cycles);
  for (std::size_t i = 0; i < cycles.size(); ++i) EXPECT_EQ(cycles[i], static_cast<int>(i) + 1);
}

// A selection by names refines those parameters alone; the next call may choose others.
TEST(RefinementSelection, NamesChooseTheParametersOfEachCall) {
  Refinement r(example_job());
  Selection scales;
  scales.kind = Selection::Kind::names;
  scales.names = {"b0", "c1.scale", "c2.scale"};
  const Results first = r.refine(scales, 10);
  std::vector<std::string> refined;
  for (const Parameter& p : first.parameters)
    if (p.refined) refined.push_back(p.name);
  EXPECT_EQ(refined, scales.names);
  EXPECT_EQ(first.Nvar, 3);

  Selection cells = scales;
  cells.names = {"c1.a", "c2.a", "c2.c"};
  const Results second = r.refine(cells, 10);
  EXPECT_TRUE(r.parameter("c1.a").refined);
  EXPECT_FALSE(r.parameter("c1.scale").refined);
  EXPECT_LE(second.Rwp, first.Rwp);

  Selection unknown = scales;
  unknown.names = {"c1.scale", "c9.scale"};
  try {
    r.refine(unknown);
    ADD_FAILURE() << "refined an unknown parameter";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::usage);
    EXPECT_NE(std::string(e.what()).find("c9.scale"), std::string::npos);
  }
  expect_same_results(r.results(), second);
}

// A selection by codes holds codes as a parameter file does, -999 ... 9999: any other (the
// lowest integer among them, from which a tie to another component would overflow) is refused
// as a usage error naming its entry, before a cycle runs; codes at the bounds refine.
TEST(RefinementSelection, CodesBeyondWhatAParameterFileHoldsAreRefused) {
  Refinement r(example_job());
  const Results before = r.evaluate();
  Selection background;
  background.kind = Selection::Kind::codes;
  background.ipar.assign(kParCount + 1, 0);
  background.ipar[1] = 1;  // b0
  background.iatp.resize(kMaxComponents + 1);
  struct Entry {
    const char* name;
    std::function<int&(Selection&)> code;
  };
  const Entry entries[] = {{"ipar[30]", [](Selection& s) -> int& { return s.ipar[30]; }},
                           {"iatp[1][1][2]", [](Selection& s) -> int& { return s.iatp[1][1][2]; }}};
  for (const Entry& e : entries)
    for (int code : {INT_MIN, -1000, 10000, INT_MAX}) {
      Selection bad = background;
      e.code(bad) = code;
      try {
        r.refine(bad, 2);
        ADD_FAILURE() << e.name << " = " << code << " refined";
      } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::usage);
        EXPECT_NE(std::string(error.what()).find(std::string(e.name) + " = " + std::to_string(code)), std::string::npos)
            << error.what();
      }
      expect_same_results(r.results(), before);
    }
  for (const Entry& e : entries)
    for (int code : {-999, 9999}) {
      Selection bound = background;
      e.code(bound) = code;
      EXPECT_EQ(r.refine(bound, 2).Nvar, 1) << e.name << " = " << code;
    }
}

// A value set by name is what the next evaluation computes with; set back, the model gives
// what it gave before.
TEST(RefinementParameters, SetByNameChangesTheNextEvaluation) {
  Refinement r(example_job());
  const Results before = r.evaluate();
  const float a = r.parameter("c1.a").value;
  r.set_parameter("c1.a", a + 0.002f);
  EXPECT_EQ(r.parameter("c1.a").value, a + 0.002f);
  const Results moved = r.evaluate();
  EXPECT_NE(moved.Rwp, before.Rwp);
  EXPECT_NE(moved.calculated, before.calculated);
  r.set_parameter("c1.a", a);
  expect_same_results(r.evaluate(), before);

  // The background reads and sets in counts, as the files carry it.
  const float b0 = r.parameter("b0").value;
  r.set_parameter("b0", b0 + 10.0f);
  EXPECT_NEAR(r.parameter("b0").value, b0 + 10.0f, 1e-3f);
  EXPECT_NEAR(r.evaluate().background.front(), before.background.front() + 10.0f, 1e-2f);

  EXPECT_THROW(r.parameter("c1.q"), Error);
  EXPECT_THROW(r.set_parameter("zz", 1.0f), Error);
}

// A load that fails leaves the model loaded before exactly as it was.
TEST(RefinementLoad, AFailedLoadKeepsThePreviousModel) {
  PrivateDir dir;
  Refinement r(example_job());
  r.set_parameter("c1.a", r.parameter("c1.a").value + 0.001f);
  const Results before = r.refine();
  const Correlation correlation = r.correlation();
  for (const char* fault : {"profile", "range"}) {
    Job bad = mini_job();
    if (std::string(fault) == "profile") bad.profile_file = dir.file("nowhere.d");
    if (std::string(fault) == "range") bad.range_deg = std::array<float, 2>{5.0f, 100.0f};
    EXPECT_THROW(r.load(bad), Error) << fault;
    EXPECT_TRUE(r.loaded());
    expect_same_results(r.results(), before);
    EXPECT_EQ(r.correlation().matrix, correlation.matrix);
  }
  EXPECT_TRUE(r.restore_best());
}

// An object whose first job fails (before its files are read, and after) is left as a new
// one: the next job gives exactly what it gives in a new object.
TEST(RefinementLoad, AFailedFirstLoadLeavesNothingBehind) {
  PrivateDir dir;
  fs::create_directories(dir.path() / "alone");
  const Outcome alone = refine_and_write(example_job(), dir.file("alone"));
  for (const char* fault : {"profile", "range"}) {
    Job bad = mini_job();
    if (std::string(fault) == "profile") bad.profile_file = dir.file("nowhere.d");
    if (std::string(fault) == "range") bad.range_deg = std::array<float, 2>{5.0f, 100.0f};
    fs::create_directories(dir.path() / fault);
    expect_same_outcome(refine_and_write(example_job(), dir.file(fault), {}, &bad), alone);
  }
}

// A pattern given as arrays gives what the same pattern gives from its data file: equal
// steps (the example) and two wavelength lines (the mini data set).
TEST(RefinementLoad, PatternArraysEqualTheirDataFile) {
  PrivateDir dir;
  struct Case {
    Job job;
    double start, step, lambda1, lambda2;
  };
  const Case cases[] = {{example_job(), 20.0, 0.02, 1.54051, 0.0}, {mini_job(), 20.0, 0.05, 1.54056, 1.54439}};
  for (const Case& c : cases) {
    // The counts as the data file holds them: after five records, 10F7.0.
    std::ifstream in(c.job.data_file);
    std::string line;
    for (int i = 0; i < 5; ++i) std::getline(in, line);
    Pattern p;
    p.two_theta_start_deg = c.start;
    p.two_theta_step_deg = c.step;
    p.lambda1_A = c.lambda1;
    p.lambda2_A = c.lambda2;
    for (double count; in >> count;) p.counts.push_back(count);
    Job arrays = c.job;
    arrays.data_file.clear();
    arrays.pattern = p;

    Refinement from_file(c.job), from_arrays(arrays);
    expect_same_results(from_arrays.evaluate(), from_file.evaluate());
    expect_same_results(from_arrays.refine(), from_file.refine());
    from_file.write_profile_file(dir.file("file.d"));
    from_arrays.write_profile_file(dir.file("arrays.d"));
    EXPECT_EQ(dir.read("arrays.d"), dir.read("file.d"));
  }
}

// What a refinement shows now: its results and the three files it writes (into the folder,
// under the name given).
Outcome shown(const Refinement& r, const PrivateDir& dir, const std::string& name) {
  Outcome o;
  o.results = r.results();
  r.write_profile_file(dir.file(name + ".pro"));
  r.write_structure_file(dir.file(name + ".str"));
  r.write_display_file(dir.file(name + ".xy"));
  o.profile = dir.read(name + ".pro");
  o.structure = dir.read(name + ".str");
  o.display = dir.read(name + ".xy");
  return o;
}

// A copy is a refinement of its own: it goes on from where the original was, and refining
// either leaves the other's parameters, results, files and lowest-Rwp state as they were.
// A copy that shared the records of its original would pass for one until either refined.
// The twin is taken through the same calls as the original, but made apart from it.
TEST(RefinementCopy, ACopyGoesOnApartFromTheOriginal) {
  PrivateDir dir;
  Selection scales;
  scales.kind = Selection::Kind::names;
  scales.names = {"c1.scale", "c2.scale"};
  Refinement original(example_job()), twin(example_job()), alone(example_job());
  for (Refinement* r : {&original, &twin, &alone}) r->refine(scales, 3);
  Refinement copy = original;
  expect_same_outcome(shown(copy, dir, "copy"), shown(twin, dir, "twin"));

  // The copy goes on as the original would have, and leaves the original alone.
  expect_same_results(copy.refine(), alone.refine());
  const Outcome copy_refined = shown(copy, dir, "copy");
  expect_same_outcome(shown(original, dir, "original"), shown(twin, dir, "twin"));
  ASSERT_TRUE(twin.restore_best());
  EXPECT_TRUE(original.restore_best());
  expect_same_outcome(shown(original, dir, "original"), shown(twin, dir, "twin"));

  // The original refined leaves the copy alone.
  expect_same_results(original.refine(), twin.refine());
  expect_same_outcome(shown(copy, dir, "copy"), copy_refined);

  Refinement assigned;
  assigned = copy;
  expect_same_outcome(shown(assigned, dir, "assigned"), copy_refined);
  Refinement moved = std::move(assigned);
  EXPECT_TRUE(moved.loaded());
}

// The correlation matrix of the last cycle's variables: one row per variable, named after
// its parameter, symmetric with a unit diagonal.
TEST(RefinementCorrelation, IsTheLastCyclesNormalisedInverse) {
  Refinement r(example_job());
  const Results done = r.refine();
  const Correlation c = r.correlation();
  ASSERT_EQ(static_cast<int>(c.size()), done.Nvar);
  ASSERT_EQ(c.matrix.size(), c.size() * c.size());
  for (std::size_t i = 0; i < c.size(); ++i) {
    EXPECT_TRUE(r.parameter(c.names[i]).refined) << c.names[i];
    EXPECT_EQ(c.at(i, i), 1.0);
    for (std::size_t j = 0; j < c.size(); ++j) {
      EXPECT_EQ(c.at(i, j), c.at(j, i));
      EXPECT_LE(std::fabs(c.at(i, j)), 1.0 + 1e-12);
    }
  }
  // The two scales of a two-phase pattern are correlated.
  const auto at = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(c.names.begin(), c.names.end(), name) - c.names.begin());
  };
  EXPECT_GT(std::fabs(c.at(at("c1.scale"), at("c2.scale"))), 0.01);
}

// The e.s.d. of a weight fraction w1 = s1 / (s1 + s2) carries the covariance of the scales:
// var(w1) = (s2^2 e1^2 + s1^2 e2^2 - 2 s1 s2 rho e1 e2) / (s1 + s2)^4, e1 and e2 the e.s.d.s of
// the scales' variables, rho their correlation in the last cycle. Refined apart, the example's
// scales correlate by about 0.28, and the e.s.d. without the covariance is 15 % larger. With
// the zinc scale tied to the SiC scale both carry one variable (rho = 1), whose e.s.d. the
// parameters report for the SiC scale alone.
TEST(RefinementResults, WeightFractionEsdCarriesTheCovarianceOfTheScales) {
  Refinement r(example_job());
  r.refine();
  Selection tied;
  tied.kind = Selection::Kind::codes;
  tied.ipar.assign(kParCount + 1, 0);
  tied.ipar[pos_bj(1)] = tied.ipar[pos_scale(1)] = 1;
  tied.ipar[pos_scale(2)] = 2;  // the variable of component 2 - 2 + 1
  tied.refine_structure = false;
  for (const bool apart : {true, false}) {
    SCOPED_TRACE(apart ? "scales apart" : "zinc scale tied to the SiC scale");
    const Results results = apart ? r.results() : r.refine(tied, 5);
    const Correlation c = r.correlation();
    const auto row = [&](const std::string& name) {
      return static_cast<std::size_t>(std::find(c.names.begin(), c.names.end(), name) - c.names.begin());
    };
    const Parameter s1 = r.parameter("c1.scale"), s2 = r.parameter("c2.scale");
    double e1 = s1.esd, e2 = s2.esd, rho = 0.0;
    if (apart) {
      rho = c.at(row("c1.scale"), row("c2.scale"));
      EXPECT_GT(rho, 0.1);
    } else {
      EXPECT_EQ(row("c2.scale"), c.size()) << "no variable of its own";
      EXPECT_EQ(e2, 0.0);
      e2 = e1;
      rho = 1.0;
    }
    const double v1 = s1.value, v2 = s2.value, s = v1 + v2;
    const double expected =
        100.0 / (s * s) * std::sqrt(std::pow(v2 * e1, 2) + std::pow(v1 * e2, 2) - 2.0 * v1 * v2 * rho * e1 * e2);
    EXPECT_GT(expected, 0.0);
    ASSERT_EQ(results.components.size(), 2u);
    for (const Component& k : results.components) EXPECT_NEAR(k.weight_percent_esd, expected, 1e-4 * expected) << k.k;
  }
}

// The log gives each line its level: notes while a job loads, progress while it refines,
// warnings wherever a doubtful value is told; a caller may keep the warnings alone.
TEST(RefinementLog, LevelsLetACallerKeepOnlyWarnings) {
  std::vector<std::pair<LogLevel, std::string>> all, warnings;
  Refinement r, w;
  r.set_log([&](LogLevel level, std::string_view line) { all.emplace_back(level, line); }, LogLevel::progress);
  w.set_log([&](LogLevel level, std::string_view line) { warnings.emplace_back(level, line); }, LogLevel::warning);
  Job job = example_job();
  job.range_deg = std::array<float, 2>{20.0f, 60.0f};
  for (Refinement* x : {&r, &w}) {
    x->load(job);
    x->refine();
  }
  auto has = [&](LogLevel level, const std::string& text) {
    return std::any_of(all.begin(), all.end(), [&](const auto& l) { return l.first == level && l.second.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(has(LogLevel::note, "Intensity data were read"));
  EXPECT_TRUE(has(LogLevel::progress, "Before cyl"));
  for (const auto& [level, line] : warnings) EXPECT_EQ(level, LogLevel::warning) << line;
  std::size_t warned = 0;
  for (const auto& [level, line] : all) warned += level == LogLevel::warning;
  EXPECT_GT(warned, 0u) << "the reflections of |F| = 0 left out are told";
  EXPECT_EQ(warnings.size(), warned);
}

// Each kind of fault comes out as its kind of Error, its message naming the file or value.
TEST(RefinementErrors, EachFaultHasItsKind) {
  PrivateDir dir;
  dir.write("short.int", "a data file that ends\n    0    0    0    0\n");
  dir.write("nowave.int", "no wavelength\n    0    0    0    0\n    0\n" +
                              std::string("  0.000000  0.000000  0.000000  20.000  21.000   0.500   1.000\n") +
                              "  0.00000\n    100    100    100\n");
  Job too_many = mini_job();
  too_many.pattern = Pattern{20.0, 0.001, {}, std::vector<double>(200000, 10.0), 1.54, 0.0};
  struct Case {
    const char* what;
    Job job;
    ErrorKind kind;
  };
  Job missing = mini_job(), short_file = mini_job(), no_wave = mini_job();
  missing.data_file = dir.file("none.int");
  short_file.data_file = dir.file("short.int");
  no_wave.data_file = dir.file("nowave.int");
  const Case cases[] = {{"missing file", missing, ErrorKind::file},
                        {"file that ends early", short_file, ErrorKind::layout},
                        {"pattern beyond the points a pattern holds", too_many, ErrorKind::limit},
                        {"data without a wavelength", no_wave, ErrorKind::model}};
  for (const Case& c : cases) {
    try {
      Refinement r(c.job);
      ADD_FAILURE() << c.what << " loaded";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.what << ": " << e.what();
      EXPECT_EQ(std::string(e.what()).find("VESK stopped"), std::string::npos) << e.what();
    }
  }
  Refinement none;
  try {
    none.evaluate();
    ADD_FAILURE() << "evaluated without a job";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::usage);
  }
}

}  // namespace
}  // namespace vesk::testing
