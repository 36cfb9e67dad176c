// The command line of vesk-seq: a series to refine, shards to merge, or columns to plot.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vesk::seq {

struct SeriesOptions {
  enum class Command { series, merge, plot, help };
  Command command = Command::series;
  std::vector<std::string> patterns;  // the patterns; the shard folders (merge); the columns (plot)
  std::string profile = "reflexa.d";  // start profile parameter file
  std::string structure = "atomsa.d"; // start structural parameter file
  std::optional<std::array<float, 2>> range_deg;  // analysis range, 2theta
  int level = 8;                      // manual selection level 0 ... 9
  bool automatic = false;             // the automatic schedule instead of the level
  bool staged = false;                // every pattern refined in stages with step control
  // --model-from PATTERN DIR: from that pattern on, the tables and start files of the job
  // folder DIR (a phase transition's other model).
  struct ModelFrom {
    std::string pattern, dir;
  };
  std::vector<ModelFrom> models_from;
  bool independent = false;           // every pattern from the start files
  int jobs = 0;                       // worker processes (independent); 0: one per core
  int shard = 1, shards = 1;          // refine shard `shard` of `shards` (1-based)
  std::string out = "series";         // output folder
  std::string wavelength;             // radiation of measured patterns (default: as recorded)
  std::string plot_x;                 // --plot: the x column (default: the pattern number)
  std::string plot_table;             // --plot: a user's table joined to the results by pattern
  // The calculation conditions of the console: D.F. of bj, tj, E, cell, FWHM, Ae/m, axyzB,
  // Scale, OATM, Xtex (0: the default 1.0), Y(lim) in counts, and the cycle limit.
  std::optional<std::array<float, 10>> damping;
  std::optional<float> ylim_counts;
  int cycle_limit = 40;

  // The choices that shape each pattern's result, as text: part of the fingerprint of a
  // pattern's inputs. Output folder, workers and shard do not change a result.
  std::string refinement_choices() const;
};

extern const char* const kUsage;

// Throws SeqError naming the option.
SeriesOptions parse_options(const std::vector<std::string>& args);

// The number of worker processes: the option, or the machine's cores.
int worker_count(const SeriesOptions& options);

}  // namespace vesk::seq
