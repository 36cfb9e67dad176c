// The measured pattern: reading a two- or three-column text file (2theta, counts, optional
// sigma) and writing it as VESK's intensity data file.
#include "pattern.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "prep_error.hpp"
#include "state/limits.hpp"
#include "textio/layout.hpp"

namespace vesk::prep {

namespace {

constexpr double kGridTolerance = 0.001;  // deg: how far a point may lie off the equal-step grid
constexpr int kFieldWidth = 8;            // columns of the 2theta start, end and step fields
constexpr int kCountWidth = 7;            // columns of one count
constexpr int kCountsPerRecord = 10;

std::string trimmed(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

bool is_comment(const std::string& text) {
  return !text.empty() && (text[0] == '#' || text[0] == '!' || text[0] == ';' || text[0] == '%');
}

// The numbers of a line, or false when some field is not a number.
bool numbers_of(const std::string& text, std::vector<double>& values) {
  values.clear();
  std::string field;
  std::string spaced = text;
  std::replace_if(spaced.begin(), spaced.end(), [](char c) { return c == ',' || c == ';' || c == '\t'; }, ' ');
  std::istringstream fields(spaced);
  while (fields >> field) {
    char* end = nullptr;
    const double v = std::strtod(field.c_str(), &end);
    if (end != field.c_str() + field.size() || !std::isfinite(v)) return false;
    values.push_back(v);
  }
  return !values.empty();
}

// A value written under Fw.d with the most decimals that still fit the w columns (the
// reader takes the written decimals when the field carries a decimal point).
std::string widest_field(double value, int width, int max_decimals) {
  for (int d = max_decimals; d >= 0; --d) {
    const std::string layout = "(F" + std::to_string(width) + "." + std::to_string(d) + ")";
    std::string text = format_layout(layout, {value});
    text.pop_back();  // the line end
    if (text.find('*') == std::string::npos) return text;
  }
  return std::string(static_cast<std::size_t>(width), '*');
}

float read_back(const std::string& field) {
  float value = 0.0f;
  const std::string lines[1] = {field};
  if (!parse_layout("(F8.3)", lines, {&value}).empty()) return NAN;
  return value;
}

}  // namespace

double MeasuredPattern::max_count() const {
  double m = 0.0;
  for (double c : counts) m = std::max(m, c);
  return m;
}

MeasuredPattern read_pattern(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail(path, ": cannot be opened");
  MeasuredPattern p;
  p.file = path;
  std::vector<int> line_of_point;
  std::string line;
  std::vector<double> values;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string text = trimmed(line);
    if (text.empty()) continue;
    if (is_comment(text)) {
      if (p.header.empty() && p.counts.empty()) p.header = text;
      continue;
    }
    const bool numbers = numbers_of(text, values);
    if (p.counts.empty() && (!numbers || values.size() < 2 || values.size() > 3)) {
      // A header line before the first point (a title, column names, a point count).
      if (p.header.empty()) p.header = text;
      continue;
    }
    if (!numbers)
      fail(path, ": line ", number, " is not a line of numbers: \"", text.substr(0, 40), "\"");
    if (values.size() < 2 || values.size() > 3)
      fail(path, ": line ", number, " holds ", values.size(),
           " numbers; a pattern line holds 2theta, counts and optionally sigma");
    if (p.two_theta.size() == static_cast<std::size_t>(kMaxPoints))
      fail(path, ": more than ", kMaxPoints, " points, the most VESK holds; ",
           "cut the 2theta range (--range) or rebin the pattern to a wider step");
    p.two_theta.push_back(values[0]);
    p.counts.push_back(values[1]);
    if (values.size() == 3) p.has_sigma = true;
    line_of_point.push_back(number);
  }
  const std::size_t n = p.two_theta.size();
  if (n < 2)
    fail(path, ": fewer than two points (lines of 2theta, counts and optionally sigma)");
  p.step = (p.two_theta.back() - p.two_theta.front()) / static_cast<double>(n - 1);
  if (!(p.step > 0.0)) fail(path, ": 2theta does not increase from the first to the last point");
  const double tolerance = std::min(kGridTolerance, 0.25 * p.step);
  for (std::size_t i = 0; i < n; ++i) {
    const double grid = p.two_theta.front() + static_cast<double>(i) * p.step;
    if (std::fabs(p.two_theta[i] - grid) > tolerance) {
      std::ostringstream msg;
      msg << path << ": line " << line_of_point[i] << ": 2theta " << p.two_theta[i]
          << " is off the equal steps of " << p.step << " deg from " << p.two_theta.front()
          << " (by " << p.two_theta[i] - grid << " deg); VESK needs equal steps: "
          << "interpolate or rebin the pattern onto a regular grid";
      throw PrepError(msg.str());
    }
  }
  return p;
}

MeasuredPattern cut_pattern(const MeasuredPattern& pattern, double lo, double hi) {
  MeasuredPattern cut = pattern;
  cut.two_theta.clear();
  cut.counts.clear();
  const double guard = 1e-6;
  for (std::size_t i = 0; i < pattern.two_theta.size(); ++i)
    if (pattern.two_theta[i] >= lo - guard && pattern.two_theta[i] <= hi + guard) {
      cut.two_theta.push_back(pattern.two_theta[i]);
      cut.counts.push_back(pattern.counts[i]);
    }
  if (cut.two_theta.size() < 2)
    fail(pattern.file, ": fewer than two points inside ", lo, " ... ", hi, " deg");
  return cut;
}

std::string intensity_file_text(const MeasuredPattern& pattern, const Radiation& radiation,
                                 int analyser, const std::string& header) {
  const int n = static_cast<int>(pattern.counts.size());
  const double first = pattern.two_theta.front();
  const double last = pattern.two_theta.back();
  if (!(pattern.max_count() > 0.0))
    fail(pattern.file, ": no count is positive; VESK scales the pattern by its largest count");

  // 2theta start, end and step in their eight columns. The program counts the points as
  // INT((end - start + 0.0001) / step + 1) in single precision and places point i at
  // start + (i - 1) step: both must come out as in the measured pattern.
  const std::string start_text = widest_field(first, kFieldWidth, 7);
  std::string end_text = widest_field(last, kFieldWidth, 7);
  const std::string step_text = widest_field(pattern.step, kFieldWidth, 7);
  const float start_f = read_back(start_text), step_f = read_back(step_text);
  auto points_counted = [&](const std::string& end) {
    const float end_f = read_back(end);
    return static_cast<int>((end_f - start_f + 0.0001f) / step_f + 1.0f);
  };
  if (!(step_f > 0.0f))
    fail(pattern.file, ": the step ", pattern.step, " deg does not fit the eight columns of the data file");
  if (points_counted(end_text) != n)
    end_text = widest_field(static_cast<double>(start_f) + (n - 1) * static_cast<double>(step_f), kFieldWidth, 7);
  if (points_counted(end_text) != n)
    fail(pattern.file, ": the start ", start_text, ", end ", end_text, " and step ", step_text,
         " written in the data file would not give the ", n, " points of the pattern; ",
         "cut the pattern (--range) or rebin it to a step with fewer decimals");
  const double last_placed = static_cast<double>(start_f) + (n - 1) * static_cast<double>(step_f);
  if (std::fabs(last_placed - last) > kGridTolerance) {
    std::ostringstream msg;
    msg << pattern.file << ": the step " << pattern.step << " deg, written in its eight columns as "
        << step_text << ", would place the last point at " << last_placed << " deg instead of "
        << last << "; rebin the pattern to a step with fewer decimals or cut it to fewer points (--range)";
    throw PrepError(msg.str());
  }

  std::string text;
  std::string header70 = header.substr(0, 70);
  text += format_layout("(A)", {header70});
  text += format_layout("(10I5)", {0, 0, 0, analyser});
  text += format_layout("(10I5)", {n});
  std::string waves = format_layout("(3F10.6)", {radiation.lambda1, radiation.lambda2, radiation.ratio});
  waves.pop_back();
  std::string time_text = format_layout("(F8.3)", {1.0});
  text += waves + start_text + end_text + step_text + time_text;
  text += format_layout("(7F10.5)", {0.0});

  std::string record;
  for (int i = 0; i < n; ++i) {
    const double c = pattern.counts[static_cast<std::size_t>(i)];
    const double rounded = std::round(c);
    // Whole counts as F7.0; a count with a fraction keeps up to three decimals.
    const std::string field = widest_field(c, kCountWidth, rounded == c ? 0 : 3);
    if (field.find('*') != std::string::npos)
      fail(pattern.file, ": the count ", c, " at 2theta ", pattern.two_theta[static_cast<std::size_t>(i)],
           " does not fit the seven columns of the data file (-99999 ... 999999); ",
           "scale the counts down (the weights 1/counts then no longer follow counting statistics)");
    record += field;
    if ((i + 1) % kCountsPerRecord == 0 || i + 1 == n) {
      text += record + "\n";
      record.clear();
    }
  }
  return text;
}

}  // namespace vesk::prep
