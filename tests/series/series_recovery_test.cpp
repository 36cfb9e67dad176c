// A series that is cancelled, loses a file, shares its output folder, or is given names that
// collide: every pattern ends with one row and one folder of its own, and running the same
// command again gives the results of a run that nothing disturbed.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <sys/wait.h>
#include <thread>

#include "example_series.hpp"

namespace vesk::seq::testing {
namespace {

const std::vector<std::string> kTwelve = pattern_names(1, 12);

std::string seq_binary() { return std::string("'") + VESK_SEQ_BINARY + "'"; }

// Starts a command (program and arguments) in the job folder as a process group of its own,
// its output to run.out.
pid_t start_group(const JobFolder& job, const std::vector<std::string>& command) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(job.path().c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!freopen("run.out", "w", stderr)) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  setpgid(pid, pid);
  return pid;
}

// Waits until the output folder holds `count` pattern records; false when the run ended first.
bool wait_for_records(const JobFolder& job, const std::string& out, int count, pid_t pid) {
  for (;;) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(job.path() / out, ec)) n += fs::exists(e.path() / "result.tsv");
    if (n >= count) return true;
    if (waitpid(pid, nullptr, WNOHANG) != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// A process whose parent is `parent`, from /proc; 0 when there is none.
pid_t child_of(pid_t parent) {
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_whole_file((e.path() / "stat").string()).value_or("");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    pid_t ppid = 0;
    if (rest >> state >> ppid && ppid == parent) return static_cast<pid_t>(std::stol(name));
  }
  return 0;
}

std::vector<std::string> seq_command(const std::vector<std::string>& options, const std::vector<std::string>& patterns) {
  std::vector<std::string> command{VESK_SEQ_BINARY};
  command.insert(command.end(), options.begin(), options.end());
  command.insert(command.end(), patterns.begin(), patterns.end());
  return command;
}

// A series under `timeout -s TERM` cancelled while workers refine (timeout passes the signal
// to its whole process group, as scancel does), then the same command again: the patterns
// in flight are not kept as errors, and the results equal those of a run never cancelled.
TEST(SeriesRecovery, ACancelledSeriesFinishesAsIfNeverCancelled) {
  JobFolder job;
  std::string output;
  ASSERT_EQ(job.seq("--independent --jobs 2 --out whole", kTwelve, &output), 0) << output;
  std::vector<std::string> command{"timeout", "-s", "TERM", "600"};
  for (const std::string& word : seq_command({"--independent", "--jobs", "2", "--out", "cut"}, kTwelve))
    command.push_back(word);
  const pid_t pid = start_group(job, command);
  ASSERT_TRUE(wait_for_records(job, "cut", 3, pid)) << "the run ended before it could be cancelled";
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  output = job.read("run.out");
  EXPECT_NE(output.find("not refined (interrupted)"), std::string::npos) << output;
  EXPECT_EQ(job.read("cut/results.tsv").find("signal"), std::string::npos) << job.read("cut/results.tsv");
  ASSERT_EQ(job.seq("--independent --jobs 2 --out cut", kTwelve, &output), 0) << output;
  EXPECT_EQ(job.read("cut/results.tsv"), job.read("whole/results.tsv"));
}

// A worker killed alone (as the out-of-memory killer does) loses its pattern for this run
// only: the row says so, the series goes on, and the next run refines the pattern again.
TEST(SeriesRecovery, AWorkerKilledAloneIsRefinedByTheNextRun) {
  JobFolder job;
  std::string output;
  ASSERT_EQ(job.seq("--independent --jobs 2 --out whole", kTwelve, &output), 0) << output;
  // A worker killed between two patterns holds none, and the run loses nothing: the kill is
  // tried on fresh folders until it meets a worker in the middle of a pattern.
  int lost = 0;
  for (int attempt = 0; attempt < 5 && lost == 0; ++attempt) {
    const std::string out = "killed" + std::to_string(attempt);
    const pid_t pid = start_group(job, seq_command({"--independent", "--jobs", "2", "--out", out}, kTwelve));
    ASSERT_TRUE(wait_for_records(job, out, 2, pid)) << "the run ended before a worker could be killed";
    const pid_t worker = child_of(pid);
    ASSERT_GT(worker, 0);
    kill(worker, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const Table first = job.results(out);
    ASSERT_EQ(first.rows.size(), kTwelve.size()) << job.read("run.out");
    for (const Row& r : table_rows(first))
      if (r.cell("status") == "error") {
        ++lost;
        EXPECT_NE(r.cell("message").find("by signal 9; the next run refines it again"), std::string::npos)
            << r.cell("message");
      }
    EXPECT_LE(lost, 1) << job.read("run.out");
    EXPECT_EQ(WEXITSTATUS(status), lost == 0 ? 0 : 1);
    ASSERT_EQ(job.seq("--independent --jobs 2 --out " + out, kTwelve, &output), 0) << output;
    EXPECT_EQ(job.read(out + "/results.tsv"), job.read("whole/results.tsv"));
  }
  EXPECT_EQ(lost, 1) << "no kill met a worker in the middle of a pattern";
}

// One refined file removed from a finished sequential series, and another left empty, as a
// crash of the machine may leave a file renamed into place but not yet on the disk: those
// patterns are refined again (to the same files), and no later pattern loses its result.
TEST(SeriesRecovery, AMissingResultFileIsRefinedAgainAndSparesTheRest) {
  JobFolder job;
  const std::vector<std::string> six = pattern_names(1, 6);
  std::string output;
  ASSERT_EQ(job.seq("--out s", six, &output), 0) << output;
  const std::string whole = job.read("s/results.tsv");
  const std::string profile = job.read("s/pattern-003/reflexb.d");
  const std::string structure = job.read("s/pattern-004/atomsb.d");
  const auto later = fs::last_write_time(job.path() / "s/pattern-005/result.tsv");
  fs::remove(job.path() / "s/pattern-003/reflexb.d");
  std::ofstream(job.file("s/pattern-004/atomsb.d"), std::ios::trunc).flush();
  ASSERT_EQ(job.seq("--out s", six, &output), 0) << output;
  EXPECT_EQ(job.read("s/results.tsv"), whole);
  EXPECT_EQ(job.read("s/pattern-003/reflexb.d"), profile);
  EXPECT_EQ(job.read("s/pattern-004/atomsb.d"), structure);
  EXPECT_EQ(fs::last_write_time(job.path() / "s/pattern-005/result.tsv"), later);
}

// A run starts by removing what writes of a killed run left, its own temporaries and the
// engine's beside the refined files it was writing, and nothing else: a user's files whose
// names end in .tmp and digits stay, in the output folder and in a pattern's folder.
TEST(SeriesRecovery, OnlyTheTemporariesOfAKilledRunAreRemoved) {
  JobFolder job;
  fs::create_directories(job.path() / "s/pattern-001");
  const std::vector<std::string> users = {"s/scan.tmp2024", "s/notes.tmp1", "s/pattern-001/fit.tmp3"};
  const std::vector<std::string> left = {"s/results.tsv.vesk-seq-99999.tmp", "s/pattern-001/vesk.txt.vesk-seq-99999.tmp",
                                         "s/pattern-001/.reflexb.d.vesk-seq-99999.tmp.Ab3dE9",
                                         "s/pattern-001/.xydata.vesk-seq-99999.tmp.x7Y2kQ"};
  for (const std::string& f : users) std::ofstream(job.file(f)) << "the user's own " << f;
  for (const std::string& f : left) std::ofstream(job.file(f)) << "a write in flight at kill -9";
  std::string output;
  ASSERT_EQ(job.seq("--out s", pattern_names(1, 1), &output), 0) << output;
  for (const std::string& f : users) EXPECT_EQ(job.read(f), "the user's own " + f);
  for (const std::string& f : left) EXPECT_FALSE(fs::exists(job.path() / f)) << f;
}

// A run holds its output folder: a second run on it is refused naming the first (process
// and host); a lock whose process has ended on this host is taken over, and one of another
// host is refused even when no process of its number lives here: that run may be alive on
// its node, which shares the file system.
TEST(SeriesRecovery, TheOutputFolderIsLockedForItsRun) {
  JobFolder job;
  const std::vector<std::string> one = pattern_names(1, 1);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  fs::create_directories(job.path() / "s");
  std::ofstream(job.file("s/run.lock")) << "pid " << getpid() << " host " << host << "\n";
  std::string output;
  EXPECT_EQ(job.seq("--out s", one, &output), 2);
  EXPECT_NE(output.find("s is in use by another run: process " + std::to_string(getpid()) + " on host " + host),
            std::string::npos) << output;
  EXPECT_FALSE(fs::exists(job.path() / "s/results.tsv"));

  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  std::ofstream(job.file("s/run.lock")) << "pid " << ended << " host another-node\n";
  EXPECT_EQ(job.seq("--out s", one, &output), 2);
  EXPECT_NE(output.find("s is in use by another run: process " + std::to_string(ended) + " on host another-node"),
            std::string::npos) << output;
  std::ofstream(job.file("s/run.lock")) << "pid " << ended << " host " << host << "\n";
  EXPECT_EQ(job.seq("--out s", one, &output), 0) << output;
  EXPECT_NE(output.find("has ended; its lock is taken over"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(job.path() / "s/run.lock"));
}

// Names that share a folder, hold a tab or a line end, or are the output folder's own files:
// one row and one folder each, read back whole by a tab-separated reader; a folder among
// the patterns is refused before anything is refined.
TEST(SeriesRecovery, EveryNameGetsItsRowAndFolder) {
  JobFolder job;
  const std::string data = job.read("patterns/pattern-001.int");
  fs::create_directories(job.path() / "sub");
  const std::vector<std::string> names = {"x.int", "sub/x.int", "x~2.int", "tab\there.int", "line\nend.int",
                                          "results.tsv.int", "shard.txt.int"};
  for (const std::string& n : names) std::ofstream(job.file(n)) << data;
  std::string output;
  ASSERT_EQ(job.seq("--independent --jobs 2 --out s", names, &output), 0) << output;
  const std::vector<Row> rows = table_rows(job.results("s"));
  ASSERT_EQ(rows.size(), names.size());
  std::set<std::string> folders;
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(rows[i].cell("pattern"), names[i]);
    EXPECT_EQ(rows[i].cells, (Row{rows[0].columns, rows[i].cells}).cells);
    EXPECT_EQ(rows[i].cell("c1.a"), rows[0].cell("c1.a")) << names[i];
  }
  for (const auto& e : fs::directory_iterator(job.path() / "s"))
    if (e.is_directory()) folders.insert(e.path().filename().string());
  EXPECT_EQ(folders.size(), names.size());
  const std::string text = job.read("s/results.tsv");
  EXPECT_NE(text.find("tab\\there.int\t"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(names.size()) + 1);
  EXPECT_EQ(text.find('\r'), std::string::npos);

  EXPECT_EQ(job.seq("--out f", {"x.int", "sub"}, &output), 2);
  EXPECT_NE(output.find("sub: a folder, not a pattern (pattern 2 of the list)"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(job.path() / "f/x"));
}

// Shards merge only when they are parts of one run: the same list in the same order, the
// same choices; and never into one of the shards.
TEST(SeriesRecovery, MergeRefusesShardsOfAnotherRun) {
  JobFolder job;
  const std::vector<std::string> four = pattern_names(1, 4);
  std::vector<std::string> reordered = four;
  std::swap(reordered[0], reordered[3]);
  std::string output;
  ASSERT_EQ(job.seq("--independent --shard 1/2 --out a1", four, &output), 0) << output;
  ASSERT_EQ(job.seq("--independent --shard 2/2 --out a2", four, &output), 0) << output;
  ASSERT_EQ(job.seq("--independent --shard 2/2 --out b2", reordered, &output), 0) << output;
  ASSERT_EQ(job.seq("--independent --level 3 --shard 2/2 --out c2", four, &output), 0) << output;
  EXPECT_EQ(job.run(seq_binary() + " --merge a1 b2 --out m", &output), 2);
  EXPECT_NE(output.find("different pattern lists"), std::string::npos) << output;
  EXPECT_EQ(job.run(seq_binary() + " --merge a1 c2 --out m", &output), 2);
  EXPECT_NE(output.find("other choices"), std::string::npos) << output;
  const std::string shard = job.read("a1/results.tsv");
  EXPECT_EQ(job.run(seq_binary() + " --merge a1 a2 --out a1/", &output), 2);
  EXPECT_NE(output.find("is the shard a1 being merged"), std::string::npos) << output;
  EXPECT_EQ(job.read("a1/results.tsv"), shard);
  ASSERT_EQ(job.run(seq_binary() + " --merge a1 a2 --out m", &output), 0) << output;
  ASSERT_EQ(job.seq("--independent --out whole", four, &output), 0) << output;
  EXPECT_EQ(job.read("m/results.tsv"), job.read("whole/results.tsv"));
}

// A pattern folder that cannot be made is an error row that the next run refines again, not
// the end of the series; a log (output not a terminal) has a line per pattern and a summary.
TEST(SeriesRecovery, AFolderThatCannotBeWrittenIsAnErrorRowOfThatPatternOnly) {
  JobFolder job;
  const std::vector<std::string> three = pattern_names(1, 3);
  std::string output;
  ASSERT_EQ(job.seq("--out whole", three, &output), 0) << output;
  EXPECT_NE(output.find("patterns/pattern-002.int\tconverged\t"), std::string::npos) << output;
  EXPECT_NE(output.find("vesk-seq: 3 patterns: 3 converged; "), std::string::npos) << output;
  EXPECT_NE(output.find(" s; results in whole/results.tsv"), std::string::npos) << output;

  fs::create_directories(job.path() / "s");
  std::ofstream(job.file("s/pattern-002")) << "a file where the pattern's folder goes";
  EXPECT_EQ(job.seq("--out s", three, &output), 1) << output;
  const std::vector<Row> rows = table_rows(job.results("s"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].cell("status"), "error");
  EXPECT_EQ(rows[1].cell("message"), "s/pattern-002: the pattern's folder cannot be made (Not a directory); the next "
                                     "run refines it again");
  EXPECT_EQ(rows[2].cell("status"), "converged");
  EXPECT_NE(output.find("run the same command again"), std::string::npos) << output;
  fs::remove(job.path() / "s/pattern-002");
  ASSERT_EQ(job.seq("--out s", three, &output), 0) << output;
  EXPECT_EQ(job.read("s/results.tsv"), job.read("whole/results.tsv"));
}

// Start files in the output folder would be overwritten by the results: refused.
TEST(SeriesRecovery, StartFilesInTheOutputFolderAreRefused) {
  JobFolder job;
  std::string output;
  ASSERT_EQ(job.seq("--out s", pattern_names(1, 1), &output), 0) << output;
  EXPECT_EQ(job.seq("--profile s/pattern-001/reflexb.d --out s", pattern_names(2, 2), &output), 2);
  EXPECT_NE(output.find("--profile s/pattern-001/reflexb.d: the start file lies in the output folder s"),
            std::string::npos) << output;
}

// Patterns of different scans share the range they all cover: it is said with the pattern
// that bounds it, and refused when it leaves fewer points than the model has parameters.
TEST(SeriesRecovery, TheDefaultRangeIsSaidAndAShortPatternRefused) {
  JobFolder job;
  std::istringstream in(job.read("patterns/pattern-001.int"));
  std::vector<std::string> head(4);
  for (std::string& line : head) std::getline(in, line);
  auto write_scan = [&](const std::string& name, int points, const char* start_end) {
    std::ofstream out(job.file(name));
    char count[8];
    std::snprintf(count, sizeof count, "%5d", points);
    out << head[0] << "\n" << head[1] << "\n" << count << "\n" << head[3].substr(0, 30) << start_end
        << head[3].substr(46) << "\n";
    for (int i = 0; i < points; ++i) out << "   100." << ((i + 1) % 10 == 0 ? "\n" : "");
    out << "\n";
  };
  write_scan("short.int", 3, "  20.000  20.040");
  std::string output;
  EXPECT_EQ(job.seq(kStart + " --out s", {"patterns/pattern-001.int", "short.int"}, &output), 2);
  EXPECT_NE(output.find("short.int above), leaves 3 points of "), std::string::npos) << output;
  EXPECT_NE(output.find("fewer than the 65 parameters of the model"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(job.path() / "s/pattern-001"));

  write_scan("narrow.int", 2001, "  40.000  80.000");
  EXPECT_NE(job.seq(kStart + " --out n", {"patterns/pattern-001.int", "narrow.int"}, &output), 2);
  EXPECT_NE(output.find("vesk-seq: the 2theta range 40.000 to 80.000 degrees, which every pattern covers "
                        "(narrow.int bounds it below and above)"), std::string::npos) << output;
}

// More workers than the open-file limit allows: capped, with a note, and the series refined.
TEST(SeriesRecovery, WorkersAreCappedByTheOpenFileLimit) {
  JobFolder job;
  std::string output;
  ASSERT_EQ(job.run("ulimit -n 48 && " + seq_binary() + " --independent --jobs 100 --out s " +
                        JobFolder::joined(pattern_names(1, 3)), &output),
            0)
      << output;
  EXPECT_NE(output.find("vesk-seq: --jobs 100: the open-file limit of 48 (ulimit -n) allows 8 worker processes; 8 "
                        "are used"), std::string::npos) << output;
  EXPECT_EQ(job.results("s").rows.size(), 3u);
}

// The cycle limit of the console's conditions: a pattern stops there.
TEST(SeriesRecovery, TheCycleLimitIsTheOneGiven) {
  JobFolder job;
  std::string output;
  ASSERT_EQ(job.seq("--cycles 2 --out s", pattern_names(1, 1), &output), 0) << output;
  const Row row = table_rows(job.results("s"))[0];
  EXPECT_EQ(row.cell("status"), "cycle-limit");
  EXPECT_EQ(row.cell("cycles"), "2");
}

}  // namespace
}  // namespace vesk::seq::testing
