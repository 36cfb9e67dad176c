// The measured pattern: reading a two- or three-column text file (2theta, counts, optional
// sigma) and writing it as VESK's intensity data file.
#pragma once

#include <string>
#include <vector>

#include "radiation.hpp"

namespace vesk::prep {

struct MeasuredPattern {
  std::string file;
  std::string header;              // the first header or comment line, if there is one
  std::vector<double> two_theta;   // deg, equal steps
  std::vector<double> counts;
  bool has_sigma = false;          // a third column was present (VESK weights by 1/counts)
  double step = 0.0;               // deg

  double max_count() const;
  double yscale() const { return 0.01 * max_count(); }  // counts per normalised unit
};

// Reads the points: lines of two or three numbers separated by blanks, tabs, commas or
// semicolons. Lines before the first point that are not such lines are a header; blank lines
// and lines starting with #, !, ; or % are passed over anywhere. Refuses, naming the line,
// a line that is neither, a point that does not lie on the equal-step grid (within 0.001 deg
// and a quarter step), and more than the 80000 points VESK holds.
MeasuredPattern read_pattern(const std::string& path);

// The points of the pattern inside lo ... hi (deg), as a new pattern.
MeasuredPattern cut_pattern(const MeasuredPattern& pattern, double lo, double hi);

// The intensity data file: the header record, the geometry flags (laboratory data, symmetric
// geometry, the analyser code), the wavelengths with 2theta start, end and step written with
// as many decimals as their eight columns hold, and the counts ten to a record in seven
// columns. Refuses a step whose written value would move the last point by more than
// 0.001 deg, and counts that do not fit seven columns.
std::string intensity_file_text(const MeasuredPattern& pattern, const Radiation& radiation,
                                int analyser, const std::string& header);

}  // namespace vesk::prep
