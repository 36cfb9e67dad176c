#include "refine_pattern.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <sstream>
#include <utility>
#include <vector>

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
void renamed_into_place(const std::string& path, const std::function<void(const std::string&)>& write) {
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

// One refinement of the pattern: the object that ran it, its results and the row's message.
struct Attempt {
  Refinement refinement;
  Results results;
  std::string message;
};

Job pattern_job(const SeriesSetup& setup, const Model& model, const std::string& data, const StartFiles& start) {
  Job job;
  job.data_file = data;
  job.ftable = model.ftable;
  job.symope = model.symope;
  job.profile_file = start.profile;
  job.structure_file = start.structure;
  job.range_deg = setup.range_deg;
  job.selection.kind = setup.automatic ? Selection::Kind::automatic : Selection::Kind::level;
  job.selection.level = setup.level;
  job.damping = setup.damping;
  job.ylim_counts = setup.ylim_counts;
  job.cycle_limit = setup.cycle_limit;
  job.title = file_title(start.profile);
  return job;
}

// The lines the refinement shows on a console go to `console`, its listing to `listing`.
Attempt refine_job(const SeriesSetup& setup, const Job& job, bool staged, std::ostringstream& console,
                   std::ostringstream& listing) {
  Attempt a;
  a.refinement.set_log([&console](LogLevel, std::string_view line) { console << line << '\n'; }, LogLevel::progress);
  a.refinement.set_listing([&listing](std::string_view text) { listing << text; });
  a.refinement.load(job);
  if (!staged) {
    a.results = a.refinement.refine();
    return a;
  }
  StagedOptions options;
  options.structure = !setup.automatic && setup.level == 9;
  options.stage_cycle_limit = setup.cycle_limit;
  a.results = a.refinement.refine_staged(options);
  for (const StageReport& stage : a.results.stages)
    for (const std::string& held : stage.held)
      a.message += (a.message.empty() ? "held: " : "; ") + held.substr(0, held.find(':'));
  return a;
}

// Why a refinement failed: it diverged, met a singular matrix, or ended at the cycle limit
// with Rwp rising, or at the default cycle limit with Rwp still falling (from a start far off,
// cycles of every group at once can creep towards a wrong cell without converging; a limit
// the user chose is a stop asked for); empty when it did not.
std::string failure(const Results& r, int cycle_limit) {
  if (r.stop == Stop::diverged) return "a divergence";
  if (r.stop == Stop::singular) return "a singular matrix";
  if (r.stop != Stop::cycle_limit) return {};
  if (r.lowest_rwp_cycle != 0 && r.lowest_rwp_cycle < r.cycles) return "the cycle limit with Rwp rising";
  return cycle_limit == kDefaultCycleLimit ? "the cycle limit" : "";
}

// After a failure the parameters of the lowest Rwp are put back and evaluated, so that the
// row and the files hold that state; the message says so.
void keep_lowest_rwp(Attempt& a) {
  Results& results = a.results;
  const std::string what = std::string(status_name(results.stop)) + " at cycle " + std::to_string(results.cycles);
  if (!a.refinement.restore_best()) {
    a.message = what + "; no state of a lower Rwp was kept";
    return;
  }
  const int cycles = results.cycles, lowest = results.lowest_rwp_cycle;
  const Stop stop = results.stop;
  results = a.refinement.evaluate();
  results.cycles = cycles;
  results.stop = stop;
  a.message = what + "; the lowest Rwp, of cycle " + std::to_string(lowest) + ", is kept";
}

// The pattern refined as the series asks; after a failure, refined again in stages from the
// same start and from its model's start files, keeping the lowest Rwp.
Attempt refine_with_fallbacks(const SeriesSetup& setup, const Model& model, const std::string& data,
                              const StartFiles& start, std::ostringstream& console, std::ostringstream& listing) {
  Attempt best = refine_job(setup, pattern_job(setup, model, data, start), setup.staged, console, listing);
  const std::string why = setup.staged ? std::string() : failure(best.results, setup.cycle_limit);
  if (why.empty()) return best;
  keep_lowest_rwp(best);
  std::vector<std::pair<StartFiles, std::string>> starts{
      {start, start == model.start ? "the start files" : "the previous pattern's result"}};
  if (!(start == model.start)) starts.push_back({model.start, "the start files"});
  for (const auto& [files, name] : starts) {
    const std::string path = "staged from " + name + " after " + why;
    console << "  " << best.message << "; refined again, " << path << '\n';
    Attempt again = refine_job(setup, pattern_job(setup, model, data, files), true, console, listing);
    if (!(again.results.Rwp < best.results.Rwp)) continue;
    again.message = path + (again.message.empty() ? "" : "; " + again.message);
    best = std::move(again);
  }
  return best;
}

// The phases of a model by name, as vesk-prep titles a job ("ZnO + In2O3: scan.xrdml", one
// name per CIF); empty when the title does not name as many phases as the model holds.
std::vector<std::string> phase_names(const Model& model, std::size_t phases) {
  const std::string title = file_title(model.start.profile);
  const auto colon = title.find(": ");
  std::vector<std::string> names;
  if (colon == std::string::npos) return names;
  const std::string list = title.substr(0, colon);
  for (std::size_t at = 0;;) {
    const auto plus = list.find(" + ", at);
    names.push_back(one_line(list.substr(at, plus == std::string::npos ? std::string::npos : plus - at)));
    if (plus == std::string::npos) break;
    at = plus + 3;
  }
  const bool usable = names.size() == phases && std::none_of(names.begin(), names.end(), [](const std::string& n) {
    return n.empty() || n.find_first_of(". \t") != std::string::npos;
  });
  return usable ? names : std::vector<std::string>{};
}

// The columns of phase k start with c<k>. or, in a series of several models, where the same
// number is another phase in another model, with the phase's name.
std::string phase_prefix(int k, const std::vector<std::string>& names) {
  const auto i = static_cast<std::size_t>(k - 1);
  return (i < names.size() ? names[i] : "c" + std::to_string(k)) + ".";
}

Row result_row(const PatternEntry& pattern, const Results& r, const char* status, const std::string& message,
               const std::vector<std::string>& names) {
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
    const std::string p = phase_prefix(c.k, names);
    for (std::size_t m = 0; m < 6; ++m) row.add_value(p + kCell[m], c.cell[m], c.cell_esd[m]);
    row.add_value(p + "volume", c.volume, c.volume_esd);
    row.add_value(p + "scale", c.scale, c.scale_esd);
    row.add_value(p + "wt", c.weight_percent, c.weight_percent_esd);
    row.add(p + "RB", plain_value(c.RB));
  }
  for (const Parameter& p : r.parameters) {
    if (!p.refined || component_of(p.name) != 0) continue;
    // "c2.U" of a phase: its name after the phase's prefix.
    const std::string name = p.component > 0 ? phase_prefix(p.component, names) + p.name.substr(p.name.find('.') + 1) : p.name;
    row.add_value(name, p.value, p.esd);
  }
  row.add("message", message);
  return row;
}

}  // namespace

bool good_status(const std::string& status) {
  return status == "converged" || status == "rwp-constant" || status == "cycle-limit";
}

const Model& model_of(const SeriesSetup& setup, const PatternEntry& pattern) {
  const Model* found = &setup.models.front();
  for (const Model& m : setup.models)
    if (m.first <= pattern.number) found = &m;
  return *found;
}

std::string pattern_folder(const SeriesSetup& setup, const PatternEntry& pattern) {
  return setup.out + "/" + pattern.stem;
}

std::string pattern_inputs(const SeriesSetup& setup, const PatternEntry& pattern, const StartFiles& start) {
  const Model& model = model_of(setup, pattern);
  return inputs_fingerprint({pattern.path, start.profile, start.structure, model.ftable, model.symope},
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
    Attempt refined = refine_with_fallbacks(setup, model_of(setup, pattern), intensity_file_for(setup, pattern, folder),
                                            start, console, listing);
    const Results& results = refined.results;
    const char* status = status_name(results.stop);
    if (!status) {
      row = error_row(pattern, "the cycles ended without a stop rule");
    } else {
      const std::string& message = refined.message;
      if (!message.empty()) console << "  " << message << '\n';  // the listing says it too
      Refinement& refinement = refined.refinement;
      // Renamed into place, not synced: the pattern's record, written after them, marks the
      // pattern done, and a file that a crash of the machine leaves empty makes it not done.
      writing([&] {
        renamed_into_place(folder + "/" + kRefinedProfile,
               [&](const std::string& to) { refinement.write_profile_file(to, Durability::renamed); });
        renamed_into_place(folder + "/" + kRefinedStructure,
               [&](const std::string& to) { refinement.write_structure_file(to, Durability::renamed); });
        renamed_into_place(folder + "/" + kDisplayFile, [&](const std::string& to) { refinement.write_display_file(to); });
      });
      const Model& model = model_of(setup, pattern);
      const std::vector<std::string> names =
          setup.models.size() > 1 ? phase_names(model, results.components.size()) : std::vector<std::string>{};
      row = result_row(pattern, results, status, message, names);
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
