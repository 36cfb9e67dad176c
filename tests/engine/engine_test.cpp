// The engine driven in-process, checked against the console program run as a fresh process
// on the same job: the refined parameter files must be byte-identical, the agreement
// factors the same; jobs run one after another in one process must not see each other.
#include "vesk/refinement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/private_dir.hpp"
#include "support/run_binary.hpp"
#include "textio/layout.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kExample = fs::path(VESK_SOURCE_DIR) / "examples/sic-zn";
const fs::path kMini = fs::path(VESK_SOURCE_DIR) / "tests/data/mini";

// A folder holding a job's input files, its console answers, and what the console program
// wrote when it ran them (its fixed files kept inside the folder).
struct ConsoleJob {
  Job job;
  std::string answers;
  fs::path folder;
  int status = -1;
  std::string console;

  void run_console_program() {
    std::ofstream(folder / "answers.txt") << answers;
    const std::string command = "cd '" + folder.string() + "' && VESK_TMPDIR='" + folder.string() +
                                "' '" + VESK_BINARY + "' < answers.txt > console.txt 2>&1";
    const int raw = std::system(command.c_str());
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    console = slurp(folder / "console.txt");
  }
};

void copy_into(const fs::path& from, const fs::path& to, std::initializer_list<const char*> names) {
  fs::create_directories(to);
  for (const char* name : names) fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
}

// The shipped example as its answers run it: range 20-100, manual level 8 to convergence,
// no transfer of the overall temperature factor, files B written.
ConsoleJob sic_zn(const fs::path& folder) {
  copy_into(kExample, folder, {"SiC_Zn.int", "ftable.d", "symope.d", "reflexa.d", "atomsa.d"});
  ConsoleJob j;
  j.folder = folder;
  j.answers = slurp(kExample / "answers.txt");
  j.job.title = "SiC (3C) and Zn, Cu K-alpha1";
  j.job.data_file = (folder / "SiC_Zn.int").string();
  j.job.ftable = (folder / "ftable.d").string();
  j.job.symope = (folder / "symope.d").string();
  j.job.profile_file = (folder / "reflexa.d").string();
  j.job.structure_file = (folder / "atomsa.d").string();
  j.job.range_deg = std::array<float, 2>{20.0f, 100.0f};
  j.job.selection.kind = Selection::Kind::level;
  j.job.selection.level = 8;
  return j;
}

// A different job: the small two-peak data set over its whole range, automatic mode, with
// its own Y(lim) and damping.
ConsoleJob mini(const fs::path& folder) {
  copy_into(kMini, folder, {"mini.dat", "ftable.d", "symope.d", "reflexa.d", "atomsa.d"});
  ConsoleJob j;
  j.folder = folder;
  j.answers = "mini job\nmini.dat\n0\n0\n20 21\n0\n1\n5\n2\n0.5 0.5 1 1 1 1 1 0.8 1 1\n0\n0\n0\n1\n1\n4\n";
  j.job.title = "mini job";
  j.job.data_file = (folder / "mini.dat").string();
  j.job.ftable = (folder / "ftable.d").string();
  j.job.symope = (folder / "symope.d").string();
  j.job.profile_file = (folder / "reflexa.d").string();
  j.job.structure_file = (folder / "atomsa.d").string();
  j.job.ylim_counts = 5.0f;
  j.job.damping = std::array<float, 10>{0.5f, 0.5f, 1, 1, 1, 1, 1, 0.8f, 1, 1};
  j.job.selection.kind = Selection::Kind::automatic;
  return j;
}

// The L.S. line that closes a run of cycles on the console, as the results give it.
std::string stop_line(const Results& r) {
  std::string line = format_layout("(TR2,A10,I4,3I5,TR1,4F8.5,F8.3)",
                                   std::vector<LayoutValue>{r.stop_label, r.cycles, r.Nobs, r.Npar, r.Nvar,
                                                            r.Rp, r.Rwp, r.Rp2, r.Re, r.GOF});
  return line;
}

// Refines the job in this process and writes its parameter files beside the console's.
Results refine_in_process(const ConsoleJob& j, const std::string& suffix) {
  Refinement refinement(j.job);
  const Results r = refinement.refine();
  refinement.write_profile_file((j.folder / ("engine-reflex" + suffix)).string());
  refinement.write_structure_file((j.folder / ("engine-atoms" + suffix)).string());
  return r;
}

void expect_files_of_console(const ConsoleJob& j, const std::string& suffix) {
  EXPECT_EQ(slurp(j.folder / ("engine-reflex" + suffix)), slurp(j.folder / "reflexb.d")) << j.job.title;
  EXPECT_EQ(slurp(j.folder / ("engine-atoms" + suffix)), slurp(j.folder / "atomsb.d")) << j.job.title;
}

TEST(Engine, SicZnInProcessGivesTheConsoleProgramsNumbersAndFiles) {
  PrivateDir dir;
  ConsoleJob j = sic_zn(dir.path());
  j.run_console_program();
  ASSERT_EQ(j.status, 0) << j.console;

  const Results r = refine_in_process(j, "");
  EXPECT_EQ(r.stop, Stop::converged);
  EXPECT_NE(j.console.find(stop_line(r)), std::string::npos) << "engine: " << stop_line(r);
  expect_files_of_console(j, "");

  // Results read as the files and the listing give them: the weight fractions as the
  // console's phase analysis prints them, (TR4,I4,F11.4,I5,3F10.3), in columns 45-54.
  ASSERT_EQ(r.components.size(), 2u);
  const Component& sic = r.components[0];
  const Component& zn = r.components[1];
  const std::vector<std::string> listing = BinaryRun::lines_of(slurp(j.folder / "vesk.txt"));
  const auto analysis =
      std::find(listing.begin(), listing.end(), "  Quantitative phase analysis (normalized)") - listing.begin();
  ASSERT_LT(analysis + 3, std::ssize(listing));
  const auto printed = [&](long line) { return std::stod(listing[static_cast<std::size_t>(line)].substr(44, 10)); };
  EXPECT_NEAR(sic.weight_percent, printed(analysis + 2), 0.0006);
  EXPECT_NEAR(zn.weight_percent, printed(analysis + 3), 0.0006);
  // The cells against the accepted lattice parameters of 3C SiC (a = 4.3596 A) and zinc
  // (a = 2.6648 A); this pattern's zinc c is 4.925 A, not the accepted 4.9467 (single-peak
  // fits of its Zn 002, 100, 101, 102 and 112 peaks).
  EXPECT_NEAR(sic.cell[0], 4.3596f, 0.005f);
  EXPECT_NEAR(zn.cell[0], 2.6648f, 0.005f);
  EXPECT_NEAR(zn.cell[2], 4.925f, 0.005f);
  EXPECT_GT(r.components[0].RB, 0.0f);
  EXPECT_FALSE(r.reflections.empty());
  EXPECT_EQ(static_cast<int>(r.observed.size()), r.Nobs);
  EXPECT_EQ(r.background.size(), r.observed.size());
  int refined = 0;
  for (const Parameter& p : r.parameters) refined += p.refined ? 1 : 0;
  EXPECT_GE(refined, r.Nvar);
}

// Job A, then B, then A again in one process, each by its own object: each gives what the
// console program gives in a fresh process, byte for byte, and the two runs of A give
// identical results.
TEST(Engine, JobsRunOneAfterAnotherEqualFreshProcesses) {
  PrivateDir dir;
  ConsoleJob a = sic_zn(dir.path() / "a");
  ConsoleJob b = mini(dir.path() / "b");
  a.run_console_program();
  b.run_console_program();
  ASSERT_EQ(a.status, 0) << a.console;
  ASSERT_EQ(b.status, 0) << b.console;

  const Results first = refine_in_process(a, "-1");
  const Results other = refine_in_process(b, "");
  const Results again = refine_in_process(a, "-2");

  expect_files_of_console(a, "-1");
  expect_files_of_console(a, "-2");
  expect_files_of_console(b, "");
  EXPECT_NE(b.console.find(stop_line(other)), std::string::npos) << "engine: " << stop_line(other);
  EXPECT_EQ(stop_line(first), stop_line(again));
  ASSERT_EQ(first.parameters.size(), again.parameters.size());
  for (std::size_t p = 0; p < first.parameters.size(); ++p) {
    EXPECT_EQ(first.parameters[p].value, again.parameters[p].value) << first.parameters[p].name;
    EXPECT_EQ(first.parameters[p].esd, again.parameters[p].esd) << first.parameters[p].name;
  }
  EXPECT_EQ(first.calculated, again.calculated);
}

// Nothing reaches the console and no file is written unless asked; the computation's notes
// and progress reach the log sink, the listing the caller's stream.
TEST(Engine, PrintsNothingAndWritesOnlyWhatIsAsked) {
  PrivateDir dir;
  ConsoleJob j = sic_zn(dir.path());
  std::set<fs::path> before;
  for (const auto& entry : fs::directory_iterator(dir.path())) before.insert(entry.path());

  std::ostringstream captured, listing;
  std::streambuf* cout_buffer = std::cout.rdbuf(captured.rdbuf());
  std::vector<std::string> log;
  Refinement refinement;
  refinement.set_log([&](LogLevel, std::string_view line) { log.emplace_back(line); }, LogLevel::progress);
  refinement.set_listing([&](std::string_view text) { listing << text; });
  refinement.load(j.job);
  refinement.refine();
  std::cout.rdbuf(cout_buffer);

  EXPECT_EQ(captured.str(), "");
  std::set<fs::path> after;
  for (const auto& entry : fs::directory_iterator(dir.path())) after.insert(entry.path());
  EXPECT_EQ(before, after);
  bool saw_ls_line = false;
  for (const std::string& line : log) saw_ls_line |= line.find("Before cyl") != std::string::npos;
  EXPECT_TRUE(saw_ls_line);
  EXPECT_NE(listing.str().find("2theta-L  2theta-H"), std::string::npos);
}

// A title longer than the 70 columns of the parameter files is cut before a UTF-8 character
// that would straddle column 70, so the files stay valid text.
TEST(Engine, ALongTitleIsCutBetweenCharacters) {
  PrivateDir dir;
  ConsoleJob j = mini(dir.path());
  j.job.title = std::string(69, 'a') + "\xC3\xA9tude";  // e acute in columns 70-71
  Refinement(j.job).write_profile_file(dir.file("reflex.d"));
  const std::string text = slurp(dir.path() / "reflex.d");
  EXPECT_EQ(text.substr(0, text.find('\n')), std::string(69, 'a') + " ");
}

// Stops come out as exceptions carrying their kind, the console's message without its
// opening, and the console's status.
TEST(Engine, StopsAreExceptionsWithTheConsoleText) {
  PrivateDir dir;
  ConsoleJob j = sic_zn(dir.path());
  Refinement refinement;

  Job missing = j.job;
  missing.profile_file = dir.file("nowhere.d");
  try {
    refinement.load(missing);
    ADD_FAILURE() << "loaded without a profile parameter file";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::file);
    EXPECT_EQ(e.status(), 1);
    EXPECT_EQ(std::string(e.what()), dir.file("nowhere.d") + ": the file cannot be opened for reading");
  }
  EXPECT_FALSE(refinement.loaded());
  try {
    refinement.refine();
    ADD_FAILURE() << "refined without a job";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::usage);
  }

  Job outside = j.job;
  outside.range_deg = std::array<float, 2>{5.0f, 100.0f};
  try {
    refinement.load(outside);
    ADD_FAILURE() << "loaded a range outside the data";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::usage);
  }

  dir.write("nowave.int", "no wavelength\n    0    0    0    0\n    0\n" +
                              std::string("  0.000000  0.000000  0.000000  20.000  21.000   0.500   1.000\n") +
                              "  0.00000\n    100    100    100\n");
  Job no_wavelength = j.job;
  no_wavelength.data_file = dir.file("nowave.int");
  try {
    refinement.load(no_wavelength);
    ADD_FAILURE() << "loaded data without a wavelength";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::model);
    EXPECT_EQ(e.status(), 2);
    EXPECT_EQ(std::string(e.what()), "No wavelength information !");
  }
}

}  // namespace
}  // namespace vesk::testing
