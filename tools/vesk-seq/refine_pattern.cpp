#include "refine_pattern.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <sstream>
#include <utility>

#include <vesk/refinement.hpp>

#include "pattern.hpp"
#include "pattern_record.hpp"
#include "prep_error.hpp"
#include "radiation.hpp"
#include "seq_error.hpp"

namespace vesk::seq {

namespace fs = std::filesystem;

namespace {

const char* status_name(Stop stop) {
  switch (stop) {
    case Stop::converged: return "converged";
    case Stop::rwp_constant: return "rwp-constant";
    case Stop::diverged: return "diverged";
    case Stop::singular: return "singular";
    case Stop::cycle_limit: return "cycle-limit";
    default: return nullptr;
  }
}

// A message as one cell: no tabs or line ends, no blanks at either end.
std::string one_line(const std::string& text) {
  std::string s;
  for (char c : text) s += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The job title of a parameter file: its first line, 70 characters at most.
std::string file_title(const std::string& profile) {
  const auto text = read_whole_file(profile);
  if (!text) return {};
  std::string line = text->substr(0, text->find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  line = line.substr(0, 70);
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// Why a pattern has no result: its own inputs failed, or its results could not be written.
struct WriteFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Runs a write of the pattern's results; a failure becomes a WriteFailure with its text.
template <typename Write>
void writing(Write&& write) {
  try {
    write();
  } catch (const Error& e) {
    throw WriteFailure(e.what());
  } catch (const SeqError& e) {
    throw WriteFailure(e.what());
  }
}

// A refined file written by the engine under this process's temporary name and then renamed
// into place, so that a kill in the middle leaves only names that say they are vesk-seq's
// temporaries (the engine's own temporary beside it included). Throws SeqError.
void staged(const std::string& path, const std::function<void(const std::string&)>& write) {
  const std::string temp = temporary_path(path);
  write(temp);
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    std::remove(temp.c_str());
    fail(path, ": cannot be replaced (", std::strerror(error), ")");
  }
}

// A measured pattern written as an intensity data file in the pattern's folder, with the
// radiation given, else the one the file records.
std::string intensity_file_for(const SeriesSetup& setup, const PatternEntry& pattern,
                               const std::string& folder) {
  if (is_intensity_file(pattern.path)) return pattern.path;
  std::string text;
  try {
    const prep::MeasuredPattern measured = prep::read_pattern(pattern.path);
    if (setup.wavelength.empty() && !measured.radiation)
      throw Error(ErrorKind::file, pattern.path + ": the file records no wavelength: give one with --wavelength");
    const prep::Radiation radiation =
        setup.wavelength.empty() ? *measured.radiation : prep::parse_radiation(setup.wavelength);
    const std::string header =
        measured.header.empty() ? fs::path(pattern.path).filename().string() : measured.header;
    text = prep::intensity_file_text(measured, radiation, 0, header);
  } catch (const prep::PrepError& e) {
    throw Error(ErrorKind::layout, e.what());
  }
  const std::string data = folder + "/" + pattern.stem + ".int";
  writing([&] { write_atomically(data, text); });
  return data;
}

// After a divergence or a singular matrix: the parameters of the lowest Rwp are put back and
// evaluated, so that the row and the files hold that state. Returns the row's message.
std::string keep_lowest_rwp(Refinement& refinement, Results& results) {
  const std::string what = std::string(status_name(results.stop)) + " at cycle " + std::to_string(results.cycles);
  if (!refinement.restore_best()) return what + "; no state of a lower Rwp was kept";
  const int cycles = results.cycles, lowest = results.lowest_rwp_cycle;
  const Stop stop = results.stop;
  results = refinement.evaluate();
  results.cycles = cycles;
  results.stop = stop;
  return what + "; the lowest Rwp, of cycle " + std::to_string(lowest) + ", is kept";
}

Row result_row(const PatternEntry& pattern, const Results& r, const char* status,
               const std::string& message) {
  Row row;
  row.add("pattern", pattern.path);
  row.add("status", status);
  row.add("cycles", std::to_string(r.cycles));
  row.add("Rp", plain_value(r.Rp));
  row.add("Rwp", plain_value(r.Rwp));
  row.add("Re", plain_value(r.Re));
  row.add("GOF", plain_value(r.GOF));
  static const char* const kCell[] = {"a", "b", "c", "alpha", "beta", "gamma"};
  for (const Component& c : r.components) {
    const std::string p = "c" + std::to_string(c.k) + ".";
    for (std::size_t m = 0; m < 6; ++m) row.add_value(p + kCell[m], c.cell[m], c.cell_esd[m]);
    row.add_value(p + "volume", c.volume, c.volume_esd);
    row.add_value(p + "scale", c.scale, c.scale_esd);
    row.add_value(p + "wt", c.weight_percent, c.weight_percent_esd);
    row.add(p + "RB", plain_value(c.RB));
  }
  for (const Parameter& p : r.parameters)
    if (p.refined && component_of(p.name) == 0) row.add_value(p.name, p.value, p.esd);
  row.add("message", message);
  return row;
}

}  // namespace

bool good_status(const std::string& status) {
  return status == "converged" || status == "rwp-constant" || status == "cycle-limit";
}

std::string pattern_folder(const SeriesSetup& setup, const PatternEntry& pattern) {
  return setup.out + "/" + pattern.stem;
}

std::string pattern_inputs(const SeriesSetup& setup, const PatternEntry& pattern, const StartFiles& start) {
  return inputs_fingerprint({pattern.path, start.profile, start.structure, setup.ftable, setup.symope},
                            setup.choices);
}

Row error_row(const PatternEntry& pattern, const std::string& message) {
  Row row;
  row.add("pattern", pattern.path);
  row.add("status", "error");
  row.add("message", one_line(message));
  return row;
}

void record_retry(const SeriesSetup& setup, const PatternEntry& pattern, const std::string& message) {
  write_record(pattern_folder(setup, pattern), {kRetryInputs, error_row(pattern, message)});
}

std::optional<Row> done_row(const SeriesSetup& setup, const PatternEntry& pattern, const std::string& inputs) {
  const std::string folder = pattern_folder(setup, pattern);
  auto record = read_record(folder);
  if (!record || record->inputs != inputs) return std::nullopt;
  if (record->row.cell("status") == "error") return record->row;
  // Folders of earlier versions name the refined files as the start files are named.
  std::error_code ec;
  for (const auto& [name, older] : {std::pair{std::string(kRefinedProfile), setup.profile_name},
                                    std::pair{std::string(kRefinedStructure), setup.structure_name}})
    if (!fs::exists(folder + "/" + name) && fs::is_regular_file(folder + "/" + older))
      fs::rename(folder + "/" + older, folder + "/" + name, ec);
  for (const char* name : {kRefinedProfile, kRefinedStructure, kDisplayFile, kListingFile})
    if (!fs::is_regular_file(folder + "/" + name, ec) || fs::file_size(folder + "/" + name, ec) == 0)
      return std::nullopt;
  return record->row;
}

Refined refine_pattern(const SeriesSetup& setup, const PatternEntry& pattern, const StartFiles& start,
                       const std::string& inputs) {
  const std::string folder = pattern_folder(setup, pattern);
  const std::string again = "; the next run refines it again";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec))
    return {error_row(pattern, folder + ": the pattern's folder cannot be made (" +
                                   (ec ? ec.message() : std::string("a file of that name is in the way")) + ")" + again),
            false};

  // The listing: what the computation writes to it, then the lines it shows on a console
  // (the cycles' L.S. lines, Bragg R factors and shifts).
  std::ostringstream listing, console;
  Row row;
  bool retry = false;
  try {
    Job job;
    job.data_file = intensity_file_for(setup, pattern, folder);
    job.ftable = setup.ftable;
    job.symope = setup.symope;
    job.profile_file = start.profile;
    job.structure_file = start.structure;
    job.range_deg = setup.range_deg;
    job.selection.kind = setup.automatic ? Selection::Kind::automatic : Selection::Kind::level;
    job.selection.level = setup.level;
    job.damping = setup.damping;
    job.ylim_counts = setup.ylim_counts;
    job.cycle_limit = setup.cycle_limit;
    job.title = file_title(start.profile);
    Refinement refinement;
    refinement.set_log([&console](LogLevel, std::string_view line) { console << line << '\n'; }, LogLevel::progress);
    refinement.set_listing([&listing](std::string_view text) { listing << text; });
    refinement.load(job);
    Results results = refinement.refine();
    const char* status = status_name(results.stop);
    if (!status) {
      row = error_row(pattern, "the cycles ended without a stop rule");
    } else {
      const bool stopped = results.stop == Stop::diverged || results.stop == Stop::singular;
      const std::string message = stopped ? keep_lowest_rwp(refinement, results) : std::string();
      if (!message.empty()) console << "  " << message << '\n';  // the listing says it too
      // Renamed into place, not synced: the pattern's record, written after them, marks the
      // pattern done, and a file that a crash of the machine leaves empty makes it not done.
      writing([&] {
        staged(folder + "/" + kRefinedProfile,
               [&](const std::string& to) { refinement.write_profile_file(to, Durability::renamed); });
        staged(folder + "/" + kRefinedStructure,
               [&](const std::string& to) { refinement.write_structure_file(to, Durability::renamed); });
        staged(folder + "/" + kDisplayFile, [&](const std::string& to) { refinement.write_display_file(to); });
      });
      row = result_row(pattern, results, status, message);
    }
  } catch (const WriteFailure& e) {
    row = error_row(pattern, e.what() + again);
    retry = true;
  } catch (const Error& e) {
    row = error_row(pattern, e.what());
  } catch (const std::exception& e) {
    row = error_row(pattern, e.what());
  }
  if (row.cell("status") == "error")  // no files of an earlier run may pass for this one's
    for (const std::string& name : {std::string(kRefinedProfile), std::string(kRefinedStructure), std::string(kDisplayFile)})
      fs::remove(folder + "/" + name, ec);
  try {
    write_atomically(folder + "/" + kListingFile, listing.str() + std::string(72, '-') + "\n" + console.str());
    write_record(folder, {retry ? kRetryInputs : inputs, row});
  } catch (const SeqError& e) {
    return {error_row(pattern, e.what() + again), false};
  }
  return {row, true};
}

}  // namespace vesk::seq
