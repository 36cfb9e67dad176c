// What a refined pattern leaves in its folder DIR/<stem>/: the listing, the refined parameter
// files, the display file, and last its result record (result.tsv: the fingerprint of its
// inputs, the header and its row). The record is written atomically after everything else,
// so a pattern whose record is there is done, whatever happened to the run afterwards.
#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "results_table.hpp"

namespace vesk::seq {

// The file names inside a pattern's folder.
inline constexpr const char* kRecordFile = "result.tsv";
inline constexpr const char* kListingFile = "vesk.txt";
inline constexpr const char* kDisplayFile = "xydata";

// A fingerprint of the inputs of one pattern's refinement: the contents of the given files
// (a file that cannot be read counts by its name alone) and the choices, as 16 hex digits.
std::string inputs_fingerprint(const std::vector<std::string>& files, const std::string& choices);

// The inputs of a record that the next run refines again whatever its inputs are.
inline constexpr const char* kRetryInputs = "retry";

struct PatternRecord {
  std::string inputs;  // the fingerprint
  Row row;
};

void write_record(const std::string& folder, const PatternRecord& record);
// The record of a folder; nothing when there is none or it cannot be read.
std::optional<PatternRecord> read_record(const std::string& folder);

// A file written whole or not at all: the text goes to a temporary file beside it, which
// commit() renames into place; a file never committed is removed. Throws SeqError.
//
// Whether a committed file is also synced to the disk: a pattern's record and files are only
// renamed into place, since a stop from outside loses nothing that is renamed, and a crash of
// the machine at worst leaves a pattern's files empty, which marks the pattern as not done
// (the next run refines it again); the results table of a run, its one final product, is
// synced with its folder, so that it survives a crash of the machine as well.
enum class Sync { renamed, synced };

class AtomicFile {
 public:
  explicit AtomicFile(std::string path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  std::ostream& out() { return out_; }
  void commit(Sync sync = Sync::renamed);

 private:
  std::string path_, temp_;
  std::ofstream out_;
  bool committed_ = false;
};

// The temporary file of this process's write to `path`: NAME.vesk-seq-<process id>.tmp beside
// it. The tool's mark in the name tells it from a user's file; the process id keeps the
// writers of one run (the run and its workers) apart.
std::string temporary_path(const std::string& path);

// Whether a file name is one of vesk-seq's temporaries, which a process killed while writing
// leaves behind: an AtomicFile's (NAME.vesk-seq-<process id>.tmp), or the engine's beside a
// refined file that a run has it write under such a name (.NAME.vesk-seq-<process id>.tmp
// and six letters or digits). No other name is one, whatever it ends in.
bool is_temporary(const std::string& name);

// Writes text to path through a temporary file renamed into place. Throws SeqError.
void write_atomically(const std::string& path, const std::string& text);
// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path);

}  // namespace vesk::seq
