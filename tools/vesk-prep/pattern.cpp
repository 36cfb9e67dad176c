// The measured pattern: reading it from columns of text, from "start step end" and the counts,
// or from an instrument format; equal steps or a rebinning onto them; and writing it as
// VESK's intensity data file.
#include "pattern.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include <vesk/limits.hpp>
#include <vesk/record_layout.hpp>
#include <vesk/text.hpp>

#include "gsas_file.hpp"
#include "instrument_file.hpp"
#include "prep_error.hpp"

namespace vesk::prep {

namespace {

constexpr double kGridTolerance = 0.001;  // deg: how far a point may lie off the equal-step grid
constexpr double kAngleResolution = 1e-6; // deg: below any step a diffractometer measures
// deg: the coarsest rounding of a written 2theta that is taken as rounding: half a unit in the
// second decimal. A file in whole or tenths of a degree writes its points as they are.
constexpr double kCoarsestRounding = 0.005;
// deg: the widest mean step of a measured pattern. Powder peaks are a few tenths of a degree
// wide; points further apart than this show none, and a file whose point count does not fit
// its range gives such a step.
constexpr double kLargestMeasuredStep = 2.0;
constexpr int kFieldWidth = 8;            // columns of the 2theta start, end and step fields
constexpr int kCountWidth = 7;            // columns of one count
constexpr int kCountsPerRecord = 10;
constexpr std::string_view kLineBlanks = " \t\r";  // around a line of a text pattern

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

namespace {

// The points as read, before the equal steps are checked, with the line of each point in
// a text file (empty for the instrument formats).
struct ReadPoints {
  MeasuredPattern pattern;
  std::vector<int> line_of_point;
};

void add_point(const std::string& path, ReadPoints& read, double two_theta, double count, int line) {
  if (read.pattern.two_theta.size() == static_cast<std::size_t>(kMaxPoints))
    fail(path, ": more than ", kMaxPoints, " points, the most VESK holds; ",
         "cut the 2theta range (--range) or rebin the pattern to a wider step (--rebin)");
  read.pattern.two_theta.push_back(two_theta);
  read.pattern.counts.push_back(count);
  read.line_of_point.push_back(line);
}

// The line of the first number written with a decimal comma ("12,5" beside other fields
// separated by blanks, tabs, semicolons or an equals sign), or 0.
int decimal_comma_line(const std::string& content) {
  std::istringstream in(content);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string spaced = line;
    std::replace_if(spaced.begin(), spaced.end(), [](char c) { return c == ';' || c == '\t' || c == '='; }, ' ');
    std::istringstream fields(spaced);
    std::vector<std::string> tokens;
    for (std::string t; fields >> t;) tokens.push_back(t);
    if (tokens.size() < 2) continue;
    for (const std::string& t : tokens) {
      const auto comma = t.find(',');
      if (comma == std::string::npos || comma == 0 || comma + 1 == t.size() || t.find(',', comma + 1) != std::string::npos)
        continue;
      auto digits = [](const std::string& part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
      };
      std::string whole = t.substr(0, comma);
      if (!whole.empty() && (whole[0] == '-' || whole[0] == '+')) whole.erase(0, 1);
      std::string fraction = t.substr(comma + 1);
      const auto exponent = fraction.find_first_of("eE");
      if (exponent != std::string::npos) fraction.erase(exponent);
      if (digits(whole) && digits(fraction) && t.find('.') == std::string::npos) return number;
    }
  }
  return 0;
}

// The layout of a first line "start step end" (deg) followed by the counts of that grid,
// any number to a line. Nothing when the content is not of that layout.
std::optional<ReadPoints> read_start_step_end(const std::string& path, const std::string& content) {
  std::istringstream in(content);
  std::string line;
  std::vector<double> values;
  std::vector<double> counts;
  std::vector<int> lines;
  double start = 0.0, step = 0.0, end = 0.0;
  bool have_grid = false;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string text = trimmed(line, kLineBlanks);
    if (text.empty() || is_comment(text)) continue;
    if (!numbers_of(text, values)) return std::nullopt;
    if (!have_grid) {
      if (values.size() != 3) return std::nullopt;
      start = values[0];
      step = values[1];
      end = values[2];
      if (!(step > 0.0 && end > start)) return std::nullopt;
      have_grid = true;
      continue;
    }
    for (double v : values) {
      if (counts.size() > static_cast<std::size_t>(kMaxPoints)) return std::nullopt;
      counts.push_back(v);
      lines.push_back(number);
    }
  }
  if (!have_grid) return std::nullopt;
  const double expected = (end - start) / step + 1.0;
  if (std::fabs(expected - static_cast<double>(counts.size())) > 0.01) return std::nullopt;
  ReadPoints read;
  read.pattern.format = "start, step and end, then the counts";
  for (std::size_t i = 0; i < counts.size(); ++i)
    add_point(path, read, start + static_cast<double>(i) * step, counts[i], lines[i]);
  return read;
}

std::string column_list(const std::vector<int>& columns) {
  std::string text;
  for (int c : columns) text += (text.empty() ? "" : ",") + std::to_string(c);
  return text;
}

// Lines of numbers: 2theta, counts and optionally sigma, in the columns chosen (1-based), else
// lines of two or three numbers in that order.
ReadPoints read_columns(const std::string& path, const std::string& content, const std::vector<int>& columns) {
  ReadPoints read;
  MeasuredPattern& p = read.pattern;
  p.format = columns.empty() ? "columns of 2theta and counts"
                             : "columns " + column_list(columns) + " as 2theta, counts" +
                                   (columns.size() == 3 ? " and sigma" : "");
  const std::size_t needed = columns.empty() ? 2 : static_cast<std::size_t>(*std::max_element(columns.begin(), columns.end()));
  std::istringstream in(content);
  std::string line;
  std::vector<double> values;
  std::size_t widest = 0;  // the most numbers on a line
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string text = trimmed(line, kLineBlanks);
    if (text.empty()) continue;
    if (is_comment(text)) {
      if (p.header.empty() && p.counts.empty()) p.header = text;
      continue;
    }
    const bool numbers = numbers_of(text, values);
    if (numbers) widest = std::max(widest, values.size());
    if (numbers && columns.empty() && values.size() > 3)
      fail(path, ": line ", number, " holds ", values.size(), " numbers; without --columns vesk-prep reads ",
           "lines of two or three (2theta, counts, sigma): give --columns X,Y[,SIGMA] to choose the columns ",
           "(for the columns 2theta, observed, difference, background, calculated: --columns 1,2)");
    if (p.counts.empty() && (!numbers || values.size() < needed || (columns.empty() && values.size() > 3))) {
      // A header line before the first point (a title, column names, a point count).
      if (p.header.empty()) p.header = text;
      continue;
    }
    if (!numbers)
      fail(path, ": line ", number, " is not a line of numbers: \"", text.substr(0, 40), "\"");
    if (values.size() < needed || (columns.empty() && values.size() > 3))
      fail(path, ": line ", number, " holds ", values.size(), " numbers; ",
           columns.empty() ? std::string("a pattern line holds 2theta, counts and optionally sigma")
                           : "the columns chosen (--columns " + column_list(columns) + ") need " +
                                 std::to_string(needed));
    if (columns.empty()) {
      add_point(path, read, values[0], values[1], number);
      if (values.size() == 3) p.has_sigma = true;
    } else {
      add_point(path, read, values[static_cast<std::size_t>(columns[0] - 1)],
                values[static_cast<std::size_t>(columns[1] - 1)], number);
      p.has_sigma = columns.size() == 3;
    }
  }
  if (p.counts.empty() && !columns.empty() && widest > 0)
    fail(path, ": no line holds the ", needed, " numbers the columns chosen (--columns ", column_list(columns),
         ") need; its lines hold up to ", widest);
  return read;
}

ReadPoints read_points(const std::string& path, const std::vector<int>& columns) {
  const std::string content = file_content(path);
  const bool text = is_text(content);
  if (!columns.empty()) {
    if (!text) fail(path, ": --columns chooses columns of a text file; this file is not text");
    return read_columns(path, content, columns);
  }
  if (text) {
    if (const int line = decimal_comma_line(content))
      fail(path, ": line ", line, " writes a number with a decimal comma; VESK reads decimal points only: ",
           "save the pattern with decimal points (or replace the commas in the numbers by points)");
    if (auto read = read_start_step_end(path, content)) return *read;
    if (auto gsas = read_gsas_file(path, content)) {
      ReadPoints read;
      read.pattern = *gsas;
      return read;
    }
  }
  const std::string format = instrument_format(path, content);
  if (format.empty()) {
    if (!text) fail(path, ": not a pattern file of a format vesk-prep knows (a binary file of unknown layout)");
    return read_columns(path, content, columns);
  }
  ReadPoints read;
  read.pattern = read_instrument_file(path, content, format);
  if (read.pattern.two_theta.size() > static_cast<std::size_t>(kMaxPoints))
    fail(path, ": ", read.pattern.two_theta.size(), " points, more than the ", kMaxPoints, " VESK holds; ",
         "cut the 2theta range (--range) or rebin the pattern to a wider step (--rebin)");
  return read;
}

// Half a unit in the last decimal a 2theta value shows, 0 past six decimals.
double shown_rounding(double two_theta) {
  constexpr int kMostDecimals = 6;
  double unit = 1.0;
  for (int d = 0; d <= kMostDecimals; ++d, unit /= 10.0) {
    const double in_units = two_theta / unit;
    if (std::fabs(in_units - std::round(in_units)) < 1e-6) return 0.5 * unit;
  }
  return 0.0;
}

// How far the writing alone can leave each point off its true place: half a unit in the last
// decimal written there. A file that writes "10.02" for the point at 10.0163 (fewer decimals as
// the angle grows, as some diffractometer exports do) lies off its equal steps by no more than
// this. A value hides its trailing zeros ("10.20" reads as 10.2), so the decimals written at a
// point are the most that it or its neighbours show.
std::vector<double> written_rounding(const std::vector<double>& two_theta) {
  const std::size_t n = two_theta.size();
  std::vector<double> shown(n), written(n);
  for (std::size_t i = 0; i < n; ++i) shown[i] = shown_rounding(two_theta[i]);
  for (std::size_t i = 0; i < n; ++i)
    written[i] = std::min({shown[i], shown[i > 0 ? i - 1 : i], shown[i + 1 < n ? i + 1 : i]});
  return written;
}

// Where a point stands in the file, for messages.
std::string place_of(const ReadPoints& read, std::size_t i) {
  if (i < read.line_of_point.size()) return "line " + std::to_string(read.line_of_point[i]);
  return "point " + std::to_string(i + 1);
}

}  // namespace

MeasuredPattern read_pattern(const std::string& path, double rebin_step, const std::vector<int>& columns) {
  ReadPoints read = read_points(path, columns);
  MeasuredPattern& p = read.pattern;
  p.file = path;
  const std::size_t n = p.two_theta.size();
  if (n < 2)
    fail(path, ": fewer than two points (lines of 2theta, counts and optionally sigma)");
  for (std::size_t i = 1; i < n; ++i)
    if (!(p.two_theta[i] > p.two_theta[i - 1]) && rebin_step > 0.0)
      fail(path, ": ", place_of(read, i), ": 2theta ", p.two_theta[i], " does not increase; ",
           "only a pattern in increasing 2theta can be rebinned");
  p.step = (p.two_theta.back() - p.two_theta.front()) / static_cast<double>(n - 1);
  if (!(p.step > 0.0)) fail(path, ": 2theta does not increase from the first to the last point");
  if (p.step > kLargestMeasuredStep)
    fail(path, ": ", n, " points over ", p.two_theta.front(), " ... ", p.two_theta.back(), " deg are steps of ",
         p.step, " deg, wider than the ", kLargestMeasuredStep, " deg that can show a powder peak; ",
         "check the file's point count against its 2theta range");
  if (rebin_step > 0.0) return rebin_pattern(p, rebin_step);
  const double tolerance = std::min(kGridTolerance, 0.25 * p.step);
  const std::vector<double> rounding = written_rounding(p.two_theta);
  std::size_t rounded = 0;  // points off the steps by more than the tolerance, as written
  for (std::size_t i = 0; i < n; ++i) {
    const double grid = p.two_theta.front() + static_cast<double>(i) * p.step;
    const double off = std::fabs(p.two_theta[i] - grid);
    // The writing's rounding on top of the tolerance; a rounding of half a step or more could
    // hide a point on the neighbouring step.
    if (off > tolerance && off <= rounding[i] + tolerance && rounding[i] <= kCoarsestRounding + kAngleResolution &&
        rounding[i] < 0.5 * p.step) {
      ++rounded;
      continue;
    }
    if (off > tolerance) {
      std::ostringstream msg;
      msg << path << ": " << place_of(read, i) << ": 2theta " << p.two_theta[i]
          << " is off the equal steps of " << p.step << " deg from " << p.two_theta.front()
          << " (by " << p.two_theta[i] - grid << " deg); VESK needs equal steps: "
          << "give --rebin STEP to resample the counts onto equal steps";
      throw PrepError(msg.str());
    }
  }
  if (rounded > 0) {
    std::ostringstream note;
    note << rounded << " points are written with too few decimals to show the equal steps of " << p.step
         << " deg they lie on; they are taken on those steps";
    p.notes.push_back(note.str());
  }
  return p;
}

MeasuredPattern rebin_pattern(const MeasuredPattern& pattern, double step) {
  const std::vector<double>& x = pattern.two_theta;
  const std::size_t n = x.size();
  if (n < 2 || !(step > 0.0)) fail(pattern.file, ": nothing to rebin onto a step of ", step, " deg");
  // The interval each measured point stands for: from the midpoint to the one before to the
  // midpoint to the one after (the ends mirrored).
  std::vector<double> edge(n + 1);
  for (std::size_t i = 1; i < n; ++i) edge[i] = 0.5 * (x[i - 1] + x[i]);
  edge[0] = x[0] - 0.5 * (x[1] - x[0]);
  edge[n] = x[n - 1] + 0.5 * (x[n - 1] - x[n - 2]);
  const double span = edge[n] - edge[0];
  const auto bins = static_cast<std::size_t>(std::floor(span / step + 1e-9));
  if (bins < 2)
    fail(pattern.file, ": a step of ", step, " deg leaves fewer than two points of the ", span, " deg measured");
  if (bins > static_cast<std::size_t>(kMaxPoints))
    fail(pattern.file, ": a step of ", step, " deg makes ", bins, " points, more than the ", kMaxPoints,
         " VESK holds; choose a wider step or cut the range (--range)");

  MeasuredPattern out = pattern;
  out.step = step;
  out.has_sigma = false;
  out.two_theta.assign(bins, 0.0);
  out.counts.assign(bins, 0.0);
  std::size_t i = 0;  // the measured interval the new one begins in
  double total = 0.0;
  for (std::size_t j = 0; j < bins; ++j) {
    const double lo = edge[0] + static_cast<double>(j) * step;
    // The last bin takes a remainder too small to be a measured angle (the rounding of a step).
    const double hi = j + 1 == bins && edge[n] - (lo + step) < kAngleResolution ? edge[n] : lo + step;
    out.two_theta[j] = lo + 0.5 * step;
    while (i + 1 < n && edge[i + 1] <= lo) ++i;
    for (std::size_t k = i; k < n && edge[k] < hi; ++k) {
      // Overlaps within the angle resolution of nothing or of the whole interval are taken as
      // such, so that whole intervals of whole counts stay whole counts despite rounding.
      const double width = edge[k + 1] - edge[k];
      double overlap = std::min(hi, edge[k + 1]) - std::max(lo, edge[k]);
      if (overlap < kAngleResolution) continue;
      if (width - overlap < kAngleResolution) overlap = width;
      out.counts[j] += pattern.counts[k] * overlap / width;
    }
    total += out.counts[j];
  }
  const double covered_to = edge[0] + static_cast<double>(bins) * step;
  std::ostringstream note;
  note << "the " << n << " measured points were resampled onto " << bins << " points of equal steps of "
       << step << " deg from " << out.two_theta.front() << " deg, the counts conserved (" << total << " in all)";
  if (edge[n] - covered_to >= kAngleResolution)
    note << "; the last " << edge[n] - covered_to << " deg, short of a whole step, are left out";
  out.notes.push_back(note.str());
  return out;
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
  text += format_layout("(A)", {std::string(utf8_prefix(header, 70))});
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
