// The refinement of one pattern of a series through the engine, in this process: load the
// job, run cycles until a stop, write the pattern's folder and its result record.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "pattern_list.hpp"
#include "results_table.hpp"

namespace vesk::seq {

// The start parameter files of one pattern.
struct StartFiles {
  std::string profile, structure;
  friend bool operator==(const StartFiles&, const StartFiles&) = default;
};

inline constexpr int kDefaultCycleLimit = 40;  // as the console's

// A model of the sample, from a pattern of the series on: the tables and start files of a job
// folder (above a phase transition, the high-temperature phase's).
struct Model {
  int first = 1;  // the number of the first pattern it holds for
  std::string ftable = "ftable.d", symope = "symope.d";
  StartFiles start;
};

// What every pattern of the series shares.
struct SeriesSetup {
  std::string out;                    // output folder
  // The models in pattern order: the series' own (from pattern 1) and those of --model-from.
  std::vector<Model> models;
  std::string profile_name, structure_name;  // the start files' names, which earlier versions gave the refined files
  std::optional<std::array<float, 2>> range_deg;
  bool automatic = false;
  int level = 8;
  bool staged = false;                // every pattern refined in stages
  std::string wavelength;             // radiation of measured patterns; empty: what they record
  std::optional<std::array<float, 10>> damping;  // D.F. of the ten groups; empty: 1.0 each
  std::optional<float> ylim_counts;   // Y(lim); empty: the console's default
  int cycle_limit = kDefaultCycleLimit;
  std::string choices;                // the choices as text, for the fingerprint
};

std::string pattern_folder(const SeriesSetup& setup, const PatternEntry& pattern);

// The model a pattern is refined with: the last that begins at or before it.
const Model& model_of(const SeriesSetup& setup, const PatternEntry& pattern);

// The fingerprint of a pattern's inputs from these start files.
std::string pattern_inputs(const SeriesSetup& setup, const PatternEntry& pattern, const StartFiles& start);

// The refined parameter files of a pattern's folder: named as the console names the files
// it writes (file B), whatever the start files are called.
inline constexpr const char* kRefinedProfile = "reflexb.d";
inline constexpr const char* kRefinedStructure = "atomsb.d";

// The result of one pattern: its row, and whether its record is written. A pattern whose
// record could not be written (a folder that cannot be made or written, a full disk) is
// not done, and the next run refines it again.
struct Refined {
  Row row;
  bool recorded = false;
};

// Refines the pattern from the start files and writes its folder, the record (with the
// fingerprint of the inputs) last. A pattern whose own inputs fail (a data file that cannot
// be read, a model stop) becomes a row with status "error" and the stop's text, kept until
// the inputs change; one whose results could not be written becomes an "error" row that the
// next run refines again. A refinement that fails (diverges, meets a singular matrix, or ends
// at the cycle limit with Rwp rising, or at the default limit without converging) is refined
// again in stages from the same start and, when that is not its model's start files, from
// them; the lowest Rwp of these and of the failed run's lowest-Rwp state is kept, and
// the row's message names the path.
Refined refine_pattern(const SeriesSetup& setup, const PatternEntry& pattern, const StartFiles& start,
                       const std::string& inputs);

// The row of a pattern that could not be refined at all.
Row error_row(const PatternEntry& pattern, const std::string& message);

// Records an error row that the next run refines again (the pattern was stopped from outside
// or could not be written): its record carries no fingerprint of inputs. Throws SeqError.
void record_retry(const SeriesSetup& setup, const PatternEntry& pattern, const std::string& message);

// A result the next pattern of a sequential series may start from.
bool good_status(const std::string& status);

// The pattern's record when it is done with these inputs and its folder holds every result
// file it should; nothing when it must be refined (again).
std::optional<Row> done_row(const SeriesSetup& setup, const PatternEntry& pattern, const std::string& inputs);

}  // namespace vesk::seq
