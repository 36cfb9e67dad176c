// The pattern display file as tvis reads it: the header, the peak positions of one or two
// wavelength lines, and the 2theta, observed and calculated blocks, checked record by record.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::tvis {

// What VESK wrote on its last call. Intensities are as in the file, normalised to a data-set
// maximum of 100; counts are these values times yscale.
struct DisplayFile {
  std::string name;            // the file as opened
  int flag = 0;                // 0 preview (calculated = observed), 1 after a run of cycles
  int npts = 0;                // points of the analysis range
  int npk = 0;                 // reflections listed in each position block
  int nsod = 1;                // 2 = two wavelength lines, with a line-2 position block
  int span = 0;                // whole degrees of 2theta covered by the range
  double yscale = 0.0;         // counts per normalised unit; 0 when its field is asterisks
  std::vector<double> line1;   // peak positions of wavelength line 1, degrees 2theta
  std::vector<double> line2;   // and of line 2 (nsod = 2 only)
  std::vector<double> tth;     // 2theta of each point, degrees
  std::vector<double> yo;      // observed intensity
  std::vector<double> yc;      // calculated intensity (a copy of yo in a preview)
  int overflowed = 0;          // fields written as asterisks (beyond F8.3), held as NaN

  bool preview() const { return flag == 0; }
  bool two_lines() const { return nsod == 2; }
};

// Why a display file could not be taken. Every message names the file and, where there is
// one, the record (line number, counted from 1) and the block it belongs to.
class DisplayFileError : public std::runtime_error {
 public:
  enum class Kind {
    missing,     // no such file, or it cannot be opened
    empty,       // nothing in it yet
    incomplete,  // it ends before the header's counts are met: still being written
    malformed,   // a record that does not match its layout
  };
  DisplayFileError(Kind kind, const std::string& message, int record = 0)
      : std::runtime_error(message), kind_(kind), record_(record) {}
  Kind kind() const { return kind_; }
  int record() const { return record_; }  // 0 when the fault is not in one record

 private:
  Kind kind_;
  int record_;
};

// Reads and checks the whole file; throws DisplayFileError.
DisplayFile read_display_file(const std::string& file_name);
// The same for text already in memory (the file's contents), named as file_name.
DisplayFile parse_display_file(const std::string& text, const std::string& file_name);

}  // namespace vesk::tvis
