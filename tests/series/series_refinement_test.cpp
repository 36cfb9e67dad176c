// The example series refined by vesk-seq: back to the truth it was simulated from, the same
// sequentially and independently, the same files as the console program, patterns that
// fail recorded while the series goes on, and a killed run finished by running it again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "example_series.hpp"
#include "refine_pattern.hpp"

namespace vesk::seq::testing {
namespace {

// Every tenth pattern of the 200: the whole temperature and weight-fraction range.
const std::vector<std::string> kSubset = pattern_names(1, 200, 10);

std::map<std::string, Row> truth_by_pattern() {
  const std::string path = (example_patterns() / "truth.tsv").string();
  const Table t = parse_table(read_whole_file(path).value_or(""), path);
  std::map<std::string, Row> truth;
  for (Row& r : table_rows(t)) truth["patterns/" + r.cell("pattern")] = r;
  return truth;
}

TEST(SeriesRefinement, SimulatedSeriesRefinesBackSequentiallyAndIndependently) {
  JobFolder job;
  std::string output;
  ASSERT_EQ(job.seq(kStart + " --out seq", kSubset, &output), 0) << output;
  ASSERT_EQ(job.seq(kStart + " --independent --jobs 2 --out ind", kSubset, &output), 0) << output;
  const std::vector<Row> seq = table_rows(job.results("seq"));
  const std::vector<Row> ind = table_rows(job.results("ind"));
  ASSERT_EQ(seq.size(), kSubset.size());
  ASSERT_EQ(ind.size(), kSubset.size());

  const auto truth = truth_by_pattern();
  const char* const kChecked[] = {"c1.a", "c2.a", "c2.c", "c1.wt", "c2.wt"};
  int within[4] = {0, 0, 0, 0}, total = 0;
  for (std::size_t i = 0; i < seq.size(); ++i) {
    const std::string& name = kSubset[i];
    EXPECT_EQ(seq[i].cell("pattern"), name);
    EXPECT_EQ(ind[i].cell("pattern"), name);
    EXPECT_NE(seq[i].cell("status"), "error") << name;
    for (const char* c : kChecked) {
      const double v = number(seq[i], c), esd = number(seq[i], std::string(c) + ".esd");
      const double off = std::fabs(v - number(truth.at(name), c)) / esd;
      EXPECT_LE(off, 3.0) << name << " " << c << " " << v << "(" << esd << ")";
      ++total;
      for (int k = 1; k <= 3; ++k) within[k] += off <= k;
      EXPECT_LE(std::fabs(number(ind[i], c) - v), esd) << name << " " << c << ": independent "
                                                       << ind[i].cell(c) << ", sequential " << v;
    }
    // The pattern's folder: listing, refined parameter files, display file.
    const std::string folder = "seq/" + fs::path(name).stem().string() + "/";
    for (const char* f : {"vesk.txt", "reflexb.d", "atomsb.d", "xydata"})
      EXPECT_FALSE(job.read(folder + f).empty()) << folder << f;
  }
  std::printf("cells and weight fractions of %zu patterns: %.0f%% within 1 e.s.d., %.0f%% within 2, %.0f%% within 3\n",
              seq.size(), 100.0 * within[1] / total, 100.0 * within[2] / total, 100.0 * within[3] / total);
}

// The console run of the example's answers, on the first simulated pattern with the same
// start files: manual level 8 until convergence, files B written.
TEST(SeriesRefinement, OnePatternGivesTheConsoleProgramsParameterFiles) {
  JobFolder job;
  ASSERT_EQ(job.seq("--range 20 100 --level 8 --out one", {"patterns/pattern-001.int"}), 0);
  std::ofstream(job.file("answers.txt")) << "SiC (3C) and Zn, Cu K-alpha1\npatterns/pattern-001.int\n0\n0\n"
                                            "20 100\n0\n0\n-1\n8\n0\n0\n1\n1\n1\n4\n";
  fs::create_directory(job.path() / "tmp");
  std::string console;
  ASSERT_EQ(job.run("VESK_TMPDIR=tmp '" VESK_BINARY "' < answers.txt", &console), 0) << console;
  EXPECT_EQ(job.read("one/pattern-001/reflexb.d"), job.read("reflexb.d"));
  EXPECT_EQ(job.read("one/pattern-001/atomsb.d"), job.read("atomsb.d"));
  EXPECT_FALSE(job.read("reflexb.d").empty());
}

// Patterns that cannot be read end in error; a scan whose detector stopped counting halfway
// (1 count a step from the middle on) is refined but cannot converge. Neither stops the series,
// and neither is the start of the next pattern: its start is the last good result.
TEST(SeriesRefinement, FailingPatternsAreRecordedAndTheSeriesGoesOn) {
  JobFolder job;
  std::ofstream(job.file("garbage.int")) << "not an intensity data file\n";
  const std::string good = job.read("patterns/pattern-011.int");
  std::ofstream(job.file("truncated.int")) << good.substr(0, good.size() / 2);
  std::istringstream scan(good);
  std::ofstream dead(job.file("dead-detector.int"));
  int record = 0;
  for (std::string line; std::getline(scan, line); dead << line << '\n')
    if (++record > 5 + 200)  // after the five records of the head, 200 of the 401 of counts
      for (std::size_t at = 0; at + 7 <= line.size(); at += 7) line.replace(at, 7, "     1.");
  dead.close();
  const std::vector<std::string> list = {"patterns/pattern-001.int", "garbage.int", "truncated.int",
                                         "missing.int", "dead-detector.int", "patterns/pattern-021.int"};
  for (const char* mode : {"--out seq", "--independent --jobs 2 --out ind"}) {
    std::string output;
    EXPECT_EQ(job.seq(mode, list, &output), 1) << output;
    const std::vector<Row> rows = table_rows(job.results(std::string(mode).substr(std::string(mode).rfind(' ') + 1)));
    ASSERT_EQ(rows.size(), list.size()) << mode;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const bool bad = i >= 1 && i <= 3;
      EXPECT_EQ(rows[i].cell("pattern"), list[i]);
      EXPECT_EQ(rows[i].cell("status") == "error", bad) << mode << " " << list[i] << ": " << rows[i].cell("status");
      EXPECT_EQ(rows[i].cell("message").empty(), !bad && i != 4) << list[i];
      EXPECT_EQ(rows[i].cell("c1.a").empty(), bad) << list[i];
    }
    EXPECT_NE(rows[3].cell("message").find("missing.int"), std::string::npos) << rows[3].cell("message");
    const std::string stopped = rows[4].cell("status");
    EXPECT_TRUE(stopped == "singular" || stopped == "diverged") << mode << ": " << stopped;
  }
  // Sequentially the last pattern started from the first one's result, not from the failed
  // refinement's lowest-Rwp state: the same start files (the record's fingerprint of its
  // inputs) and the same row as in a series of those two alone.
  ASSERT_EQ(job.seq("--out two", {"patterns/pattern-001.int", "patterns/pattern-021.int"}), 0);
  EXPECT_EQ(job.read("two/pattern-021/result.tsv"), job.read("seq/pattern-021/result.tsv"));
  EXPECT_EQ(table_rows(job.results("two"))[1].cells, table_rows(job.results("seq"))[5].cells);
}

// Starts vesk-seq in the job folder as a process group of its own.
pid_t start_seq(const JobFolder& job, const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(job.path().c_str()) != 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(VESK_SEQ_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    freopen("/dev/null", "w", stderr);
    execv(VESK_SEQ_BINARY, argv.data());
    _exit(127);
  }
  setpgid(pid, pid);
  return pid;
}

// The files under a folder, by their paths relative to it.
std::set<std::string> files_under(const fs::path& folder) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), folder).string());
  return files;
}

int records_in(const fs::path& out) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(out, ec))
    n += fs::exists(e.path() / "result.tsv");
  return n;
}

// Killed (SIGKILL to the whole group, workers too) or interrupted (SIGINT to vesk-seq alone)
// once a few patterns are done, then run again: the rerun keeps those and finishes the rest,
// and the results equal those of a run that was never stopped, in the same files: no
// temporary of a write the kill cut short is left.
TEST(SeriesRefinement, AStoppedRunFinishedByRunningItAgainEqualsAnUninterruptedOne) {
  const std::vector<std::string> patterns = pattern_names(1, 30);
  struct Case {
    const char* mode;
    int signal;
    bool whole_group;
  } cases[] = {{"", SIGKILL, true}, {"--independent --jobs 2", SIGINT, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    JobFolder job;
    std::vector<std::string> args;
    std::istringstream words(c.mode);
    for (std::string w; words >> w;) args.push_back(w);
    args.insert(args.end(), {"--out", "stopped"});
    args.insert(args.end(), patterns.begin(), patterns.end());
    const pid_t pid = start_seq(job, args);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (records_in(job.path() / "stopped") < 3 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the run ended before it could be stopped";
    kill(c.whole_group ? -pid : pid, c.signal);
    waitpid(pid, &status, 0);
    if (c.signal == SIGINT) {
      EXPECT_EQ(WEXITSTATUS(status), 130);
    }
    const int done = records_in(job.path() / "stopped");
    ASSERT_LT(done, static_cast<int>(patterns.size()));
    std::map<std::string, fs::file_time_type> kept;
    for (const auto& e : fs::directory_iterator(job.path() / "stopped"))
      if (fs::exists(e.path() / "result.tsv")) kept[e.path().string()] = fs::last_write_time(e.path() / "result.tsv");

    std::string output;
    ASSERT_EQ(job.seq(std::string(c.mode) + " --out stopped", patterns, &output), 0) << output;
    ASSERT_EQ(job.seq(std::string(c.mode) + " --out whole", patterns, &output), 0) << output;
    EXPECT_EQ(job.read("stopped/results.tsv"), job.read("whole/results.tsv"));
    EXPECT_EQ(files_under(job.path() / "stopped"), files_under(job.path() / "whole"));
    const Table t = job.results("stopped");
    std::set<std::string> names;
    for (const auto& r : t.rows) names.insert(r[0]);
    EXPECT_EQ(names.size(), patterns.size());
    for (const auto& [folder, time] : kept)  // the patterns done before the stop were not redone
      EXPECT_EQ(fs::last_write_time(fs::path(folder) / "result.tsv"), time) << folder;
  }
}

// A measured pattern (2theta and counts) of the same points gives the same result as its
// intensity data file.
TEST(SeriesRefinement, MeasuredPatternsAreReadWithTheWavelengthGiven) {
  JobFolder job;
  std::istringstream data(job.read("patterns/pattern-011.int"));
  std::string line;
  for (int i = 0; i < 5; ++i) std::getline(data, line);
  std::ofstream xy(job.file("pattern-011.xy"));
  xy << "# 2theta counts\n";
  int n = 0;
  for (double counts; data >> counts; ++n) xy << 20.0 + 0.02 * n << ' ' << counts << '\n';
  xy.close();
  ASSERT_EQ(n, 4001);
  std::string output;
  ASSERT_EQ(job.seq(kStart + " --out int", {"patterns/pattern-011.int"}, &output), 0) << output;
  ASSERT_EQ(job.seq(kStart + " --wavelength 1.54051 --out xy", {"pattern-011.xy"}, &output), 0) << output;
  Row from_int = table_rows(job.results("int"))[0], from_xy = table_rows(job.results("xy"))[0];
  EXPECT_EQ(from_xy.cell("pattern"), "pattern-011.xy");
  from_int.cells[0] = from_xy.cells[0];
  EXPECT_EQ(from_xy.cells, from_int.cells);
  EXPECT_FALSE(job.read("xy/pattern-011/pattern-011.int").empty());
  // Two columns record no wavelength: without one given the pattern stops, saying so.
  EXPECT_EQ(job.seq(kStart + " --out none", {"pattern-011.xy"}), 1);
  const Row none = table_rows(job.results("none"))[0];
  EXPECT_EQ(none.cell("status"), "error");
  EXPECT_EQ(none.cell("message"), "pattern-011.xy: the file records no wavelength: give one with --wavelength");
}

// Damping factors above 1 overshoot every shift: the refinement diverges. The pattern is
// refined again in stages from the start files, whose step control tames the overshoot, and
// the row and the folder hold that result, below the lowest Rwp of the diverged cycles.
TEST(SeriesRefinement, ADivergedPatternIsRefinedAgainInStagesBelowItsLowestRwp) {
  JobFolder job;
  std::string output;
  ASSERT_EQ(job.seq(kStart + " --level 9 --damping 2.5,2.5,2.5,2.5,2.5,2.5,2.5,2.5,2.5,2.5 --out d",
                    {"patterns/pattern-001.int"}, &output),
            0)
      << output;
  const Row row = table_rows(job.results("d"))[0];
  EXPECT_TRUE(good_status(row.cell("status"))) << row.cell("status");
  EXPECT_EQ(row.cell("message"), "staged from the start files after a divergence");
  // The diverged cycles' Rwp from the listing's L.S. lines (the stages print none).
  std::istringstream listing(job.read("d/pattern-001/vesk.txt"));
  double lowest = 1e9;
  int lowest_cycle = 0, last_cycle = 0;
  for (std::string line; std::getline(listing, line);) {
    if (line.rfind("  Before cyl", 0) != 0) continue;
    std::istringstream fields(line.substr(12));
    int cycle, nobs, npar, nvar;
    double rp, rwp;
    fields >> cycle >> nobs >> npar >> nvar >> rp >> rwp;
    if (rwp < lowest) lowest = rwp, lowest_cycle = cycle;
    last_cycle = cycle;
  }
  ASSERT_GT(last_cycle, lowest_cycle) << "the last cycle solved is not the best";
  EXPECT_NE(job.read("d/pattern-001/vesk.txt").find("diverged at cycle"), std::string::npos) << "the listing tells the path";
  EXPECT_LT(number(row, "Rwp"), lowest);
  for (const char* f : {"reflexb.d", "atomsb.d", "xydata"}) EXPECT_FALSE(job.read(std::string("d/pattern-001/") + f).empty());
}

// A hard series: every cell jumps by 0.6 % at pattern 6 (a first-order transition), and
// pattern 11 holds background and noise only. Sequentially, the jump's pattern refines from
// the pattern before; the empty pattern cannot determine the model (refined again in stages,
// it ends singular) and is never the start of the next. From the start files (independent),
// patterns after the jump that fail are refined again in stages. Every pattern but the empty
// one ends good, its SiC cell within 3 e.s.d.s of the truth.
TEST(SeriesRefinement, ACellJumpAndAnEmptyPatternDoNotSpoilTheSeries) {
  JobFolder job;
  std::string output;
  ASSERT_EQ(job.run("'" SIMULATE_SERIES_BINARY "' --count 16 --jump 6:1.006 --empty 11 --out hard", &output), 0)
      << output;
  std::map<std::string, double> truth_a;
  std::istringstream truth(job.read("hard/truth.tsv"));
  std::string line;
  std::getline(truth, line);
  while (std::getline(truth, line)) {
    std::istringstream fields(line);
    std::string name;
    double t = 0, a = 0;
    fields >> name >> t >> a;
    truth_a["hard/" + name] = a;
  }
  std::vector<std::string> names;
  for (const auto& [name, a] : truth_a) names.push_back(name);
  const std::string start = "--profile hard/reflexa.d --structure hard/atomsa.d";
  ASSERT_EQ(job.seq(start + " --out seq", names, &output), 0) << output;
  ASSERT_EQ(job.seq(start + " --independent --jobs 2 --out ind", names, &output), 0) << output;
  for (const char* out : {"seq", "ind"}) {
    SCOPED_TRACE(out);
    const std::vector<Row> rows = table_rows(job.results(out));
    ASSERT_EQ(rows.size(), names.size());
    for (const Row& row : rows) {
      const std::string& name = row.cell("pattern");
      if (name == "hard/pattern-011.int") {
        EXPECT_FALSE(good_status(row.cell("status"))) << row.cell("status") << ": " << row.cell("message");
        continue;
      }
      EXPECT_TRUE(good_status(row.cell("status"))) << name << ": " << row.cell("status");
      EXPECT_LE(std::fabs(number(row, "c1.a") - truth_a[name]), 3.0 * number(row, "c1.a.esd"))
          << name << " " << row.cell("c1.a") << "(" << row.cell("c1.a.esd") << ") against " << truth_a[name];
    }
  }
  // From the start files the last pattern, 0.6 % off, creeps to the cycle limit at a wrong
  // cell with every group free at once; refined again in stages it reaches the truth.
  const Row last = table_rows(job.results("ind")).back();
  EXPECT_EQ(last.cell("message"), "staged from the start files after the cycle limit");
}

// A series through a change of model (a phase transition's other structure): from pattern 41
// on, the tables and start files of another job folder, whose title names its phases as
// vesk-prep titles a job. The sequential series starts pattern 41 from them, and each phase's
// columns bear the name its model gives it (c1.a where the title names none), empty in the
// rows of the other model.
TEST(SeriesRefinement, ASeriesTakesAnotherModelFromANamedPattern) {
  JobFolder job;
  fs::create_directory(job.path() / "hot");
  for (const char* f : {"ftable.d", "symope.d"}) fs::copy_file(job.path() / f, job.path() / "hot" / f);
  fs::copy_file(job.path() / "patterns/atomsa.d", job.path() / "hot/atomsa.d");
  const std::string profile = job.read("patterns/reflexa.d");
  std::string title = "SiC + Zn: the hot model";
  title.resize(70, ' ');
  std::ofstream(job.file("hot/reflexa.d")) << title << profile.substr(profile.find('\n'));
  const std::vector<std::string> names = pattern_names(1, 80, 10);
  std::string output;
  ASSERT_EQ(job.seq(kStart + " --model-from pattern-041.int hot --out m", names, &output), 0) << output;
  const std::vector<Row> rows = table_rows(job.results("m"));
  ASSERT_EQ(rows.size(), names.size());
  const auto truth = truth_by_pattern();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool hot = i >= 4;
    EXPECT_TRUE(good_status(rows[i].cell("status"))) << names[i];
    EXPECT_EQ(rows[i].cell("c1.a").empty(), hot) << names[i];
    EXPECT_EQ(rows[i].cell("SiC.a").empty(), !hot) << names[i];
    EXPECT_EQ(rows[i].cell("Zn.c").empty(), !hot) << names[i];
    const std::string a = hot ? "SiC.a" : "c1.a";
    EXPECT_LE(std::fabs(number(rows[i], a) - number(truth.at(names[i]), "c1.a")), 3.0 * number(rows[i], a + ".esd"))
        << names[i];
  }
  EXPECT_NE(job.read("m/pattern-041/vesk.txt").find("SiC + Zn: the hot model"), std::string::npos)
      << "pattern 41 starts from the other model's files";
  EXPECT_EQ(job.seq(kStart + " --model-from pattern-999.int hot --out n", names, &output), 2);
  EXPECT_NE(output.find("--model-from pattern-999.int: no pattern of the series is named so"), std::string::npos) << output;
}

// A pattern is done again when its inputs change; here the level, for every pattern.
TEST(SeriesRefinement, ARunWithOtherChoicesRefinesAgain) {
  JobFolder job;
  const std::vector<std::string> two = pattern_names(1, 2);
  ASSERT_EQ(job.seq("--level 8 --out s", two), 0);
  const std::string first = job.read("s/results.tsv");
  ASSERT_EQ(job.seq("--level 3 --out s", two), 0);
  EXPECT_NE(job.read("s/results.tsv"), first);
  ASSERT_EQ(job.seq("--level 8 --out s", two), 0);
  EXPECT_EQ(job.read("s/results.tsv"), first);
}

}  // namespace
}  // namespace vesk::seq::testing
