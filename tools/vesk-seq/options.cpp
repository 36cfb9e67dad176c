#include "options.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "seq_error.hpp"

namespace vesk::seq {

const char* const kUsage = R"(Usage: vesk-seq [options] PATTERN...
       vesk-seq --merge DIR... [--out DIR]
       vesk-seq --plot COLUMN... [--x COLUMN [--table FILE]] [--out DIR]

Refines a series of patterns of one sample in a job folder prepared by vesk-prep (ftable.d,
symope.d and the start parameter files), in the order given: each pattern from the previous
one's result (sequential), or each from the start files (--independent). Writes
DIR/results.tsv, one row per pattern, and per pattern a folder DIR/<pattern-stem>/ with its
listing, refined parameter files and display file. Rerunning the same command skips the
patterns already done with the same inputs.

  PATTERN               VESK intensity data files (*.int), or measured patterns as
                        vesk-prep reads them (xy, xye, dat, diffractometers' formats)
      --profile FILE    start profile parameter file (default reflexa.d)
      --structure FILE  start structural parameter file (default atomsa.d)
      --range LO HI     analysis range, 2theta in degrees (default: the widest range
                        every pattern accepts)
      --level N         manual selection level 0 ... 9, cycles until a stop (default 8)
      --auto            the automatic schedule instead of a level
      --staged          every pattern refined in stages with step control, the
                        groups of the levels freed one after another (as
                        refine_staged in the library); without it a pattern whose
                        refinement diverges, meets a singular matrix or ends at the
                        cycle limit (a limit given with --cycles only with Rwp
                        rising) is refined again in stages, from
                        its start and from the start files, and keeps the lowest Rwp
      --independent     every pattern from the start files (default: sequential)
      --model-from PATTERN DIR
                        from PATTERN on (as given on the line, or its file name), the
                        model of the job folder DIR that vesk-prep prepared: its
                        ftable.d, symope.d and start files of the names of --profile
                        and --structure (a phase transition's other structure); a
                        sequential series starts that pattern from them. Repeatable.
                        The results' columns of each phase then bear its name, as
                        vesk-prep titles the job (ZnO.a for c1.a), empty where a
                        model holds no such phase
      --jobs N          worker processes in independent mode (default: one per core);
                        a sequential series runs in one process and does not use it
      --shard K/N       refine only shard K of N (a fixed split of the pattern list);
                        with --independent only, since a sequential series runs each
                        pattern from the one before
      --damping F,...   D.F. of bj, tj, E, cell, FWHM, Ae/m, axyzB, Scale, OATM, Xtex, as
                        the console's calculation conditions (default 1.0 each; fewer
                        than ten leave the rest at 1.0, 0 keeps the default)
      --ylim Y          Y(lim) in counts (default: as the console's)
      --cycles N        the cycle limit of each pattern (default 40)
  -w, --wavelength W    the radiation of measured patterns, as vesk-prep takes it
                        (Cu, CuKa1, 1.54056, l1,l2,ratio); default: what each file records
  -o, --out DIR         output folder (default series)
      --merge DIR...    join the results.tsv of shards into DIR/results.tsv
      --plot COLUMN...  plot columns of DIR/results.tsv against the pattern number, with
                        their e.s.d.s: DIR/plot.svg and a terminal plot; patterns that did
                        not converge are marked, those that ended in error left out
      --x COLUMN        the x axis of the plot: a column of results.tsv, or of --table
      --table FILE      a table of your own (tab- or comma-separated, a header line with
                        a column pattern) joined to the results by pattern name
  -h, --help            this text
      --                every later argument is a pattern, even one that begins with -

Exit status: 0 when every pattern was refined, 1 when a pattern ended in error (a pattern
stopped from outside or whose results could not be written is refined again by the next
run), 2 when the command could not run, 130 when interrupted.
)";

namespace {

// strtod and strtol pass over leading blanks; a value given with blanks is refused whole.
bool starts_blank(const std::string& text) {
  return !text.empty() && std::isspace(static_cast<unsigned char>(text[0]));
}

float number_arg(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || starts_blank(text) || *end != '\0' || !(v > -1e6 && v < 1e6))
    fail(option, ": \"", text, "\" is not a number");
  return static_cast<float>(v);
}

int integer_arg(const std::string& option, const std::string& text, long lo, long hi) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || starts_blank(text) || *end != '\0') fail(option, ": \"", text, "\" is not a whole number");
  if (v < lo || v > hi) fail(option, ": ", v, " is outside ", lo, " ... ", hi);
  return static_cast<int>(v);
}

// Up to ten damping factors, comma-separated; those not given are the default.
std::array<float, 10> damping_arg(const std::string& text) {
  std::array<float, 10> f{};
  std::size_t n = 0, start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    if (n == f.size()) fail("--damping ", text, ": more than ten factors");
    f[n] = number_arg("--damping", text.substr(start, comma == std::string::npos ? comma : comma - start));
    if (f[n] < 0.0f) fail("--damping: ", f[n], " is negative");
    ++n;
    if (comma == std::string::npos) return f;
    start = comma + 1;
  }
}

}  // namespace

SeriesOptions parse_options(const std::vector<std::string>& args) {
  SeriesOptions o;
  bool merge = false, plot = false, only_patterns = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (only_patterns) {
      o.patterns.push_back(a);
      continue;
    }
    auto value = [&](const char* what) -> std::string {
      if (i + 1 >= args.size()) fail(a, ": missing ", what);
      return args[++i];
    };
    if (a == "-h" || a == "--help") {
      o.command = SeriesOptions::Command::help;
      return o;
    } else if (a == "--profile") {
      o.profile = value("file name");
    } else if (a == "--structure") {
      o.structure = value("file name");
    } else if (a == "--range") {
      const float lo = number_arg(a, value("low 2theta limit"));
      const float hi = number_arg(a, value("high 2theta limit"));
      if (!(lo <= hi)) fail("--range: the low limit ", lo, " lies above the high limit ", hi);
      o.range_deg = std::array<float, 2>{lo, hi};
    } else if (a == "--level") {
      o.level = integer_arg(a, value("level"), 0, 9);
    } else if (a == "--auto") {
      o.automatic = true;
    } else if (a == "--staged") {
      o.staged = true;
    } else if (a == "--model-from") {
      const std::string pattern = value("pattern");
      o.models_from.push_back({pattern, value("job folder")});
    } else if (a == "--independent") {
      o.independent = true;
    } else if (a == "--jobs") {
      o.jobs = integer_arg(a, value("number of workers"), 1, 4096);
    } else if (a == "--shard") {
      const std::string s = value("K/N");
      const auto slash = s.find('/');
      if (slash == std::string::npos) fail("--shard ", s, ": give K/N, for instance 3/16");
      o.shards = integer_arg(a, s.substr(slash + 1), 1, 1000000);
      o.shard = integer_arg(a, s.substr(0, slash), 1, o.shards);
    } else if (a == "--damping") {
      o.damping = damping_arg(value("damping factors"));
    } else if (a == "--ylim") {
      o.ylim_counts = number_arg(a, value("Y(lim) in counts"));
      if (!(*o.ylim_counts > 0.0f)) fail("--ylim: ", *o.ylim_counts, " is not above zero");
    } else if (a == "--cycles") {
      o.cycle_limit = integer_arg(a, value("cycle limit"), 2, 1000);
    } else if (a == "--") {
      only_patterns = true;
    } else if (a == "-w" || a == "--wavelength") {
      o.wavelength = value("wavelength");
    } else if (a == "-o" || a == "--out") {
      o.out = value("folder");
    } else if (a == "--merge") {
      merge = true;
    } else if (a == "--x") {
      o.plot_x = value("column");
    } else if (a == "--table") {
      o.plot_table = value("file name");
    } else if (a == "--plot") {
      plot = true;
    } else if (a.size() > 1 && a[0] == '-') {
      fail("unknown option ", a, " (see vesk-seq --help)");
    } else {
      o.patterns.push_back(a);
    }
  }
  if (merge && plot) fail("--merge and --plot: give one of them");
  if (!plot && !(o.plot_x.empty() && o.plot_table.empty())) fail("--x and --table go with --plot");
  if (!o.plot_table.empty() && o.plot_x.empty()) fail("--table: name its column for the x axis with --x");
  if (merge) o.command = SeriesOptions::Command::merge;
  if (plot) o.command = SeriesOptions::Command::plot;
  if (o.patterns.empty()) {
    if (merge) fail("--merge: name the shard folders");
    if (plot) fail("--plot: name the columns to plot (c1.a, c2.wt, Rwp, ...)");
    fail("no pattern given (see vesk-seq --help)");
  }
  if (o.out.empty()) fail("--out: the folder name is empty");
  if (o.command == SeriesOptions::Command::series && o.shards > 1 && !o.independent)
    fail("--shard ", o.shard, "/", o.shards, ": a sequential series refines each pattern from the one before, so "
         "its shards cannot run apart; give --independent to refine every pattern from the start files");
  return o;
}

std::string SeriesOptions::refinement_choices() const {
  std::ostringstream s;
  s.precision(9);
  s << (independent ? "independent" : "sequential") << ' ';
  for (const ModelFrom& m : models_from) s << "model from " << m.pattern << " in " << m.dir << ' ';
  if (staged) s << "staged";
  else if (automatic) s << "auto";
  else s << "level " << level;
  if (range_deg) s << " range " << (*range_deg)[0] << ' ' << (*range_deg)[1];
  if (!wavelength.empty()) s << " wavelength " << wavelength;
  if (damping) {
    s << " damping";
    for (float f : *damping) s << ' ' << f;
  }
  if (ylim_counts) s << " ylim " << *ylim_counts;
  if (cycle_limit != 40) s << " cycles " << cycle_limit;
  return s.str();
}

int worker_count(const SeriesOptions& options) {
  if (options.jobs > 0) return options.jobs;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace vesk::seq
