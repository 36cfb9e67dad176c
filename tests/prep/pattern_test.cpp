// Measured patterns: the columns and lines vesk-prep takes and refuses, and the intensity
// data file it writes, read back by the program's own reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "input/intensity_data.hpp"
#include "job.hpp"
#include "pattern.hpp"
#include "prep_error.hpp"
#include "state/records.hpp"
#include "support/private_dir.hpp"
#include "support/test_context.hpp"

namespace vesk::prep {
namespace {

using vesk::testing::Console;
using vesk::testing::PrivateDir;

// Whether text holds part, shown with the text when it does not.
::testing::AssertionResult Holds(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" does not hold \"" << part << "\"";
}

// The message of the refusal, or "" when the pattern was taken.
std::string refusal(const PrivateDir& dir, const std::string& text) {
  dir.write("p.xy", text);
  try {
    read_pattern(dir.file("p.xy"));
  } catch (const PrepError& e) {
    return e.what();
  }
  return "";
}

std::string grid(double start, double step, int n, double count = 100.0) {
  std::string text;
  char line[64];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "%.10f %g\n", start + i * step, count + i % 7);
    text += line;
  }
  return text;
}

TEST(Pattern, HeadersCommentsAndColumns) {
  PrivateDir dir;
  dir.write("p.xye",
            "Sample 17, Cu tube\n2theta counts sigma\n\n10.00 5 2.2\n# a comment\n10.02\t7\t2.6\n"
            "10.04, 9, 3.0\n! another\n10.06;11;3.3\n");
  const MeasuredPattern p = read_pattern(dir.file("p.xye"));
  EXPECT_EQ(p.header, "Sample 17, Cu tube");
  ASSERT_EQ(p.counts.size(), 4u);
  EXPECT_TRUE(p.has_sigma);
  EXPECT_NEAR(p.step, 0.02, 1e-12);
  EXPECT_DOUBLE_EQ(p.counts[3], 11.0);
  EXPECT_DOUBLE_EQ(p.yscale(), 0.11);
}

TEST(Pattern, RefusalsNameTheLineOrTheLimit) {
  PrivateDir dir;
  const std::pair<std::string, std::string> cases[] = {
      {"10.00 5\n10.02 6\n10.05 7\n10.06 8\n", "line 3: 2theta 10.05 is off the equal steps"},
      {"10.00 5\n10.02 6\nend of data\n10.04 8\n", "line 3 is not a line of numbers"},
      {"x y\n10.00 5\n10.02\n", "line 3 holds 1 numbers"},
      {"4\n10.00 5\n10.02 6 2 1\n", "line 3 holds 4 numbers"},
      {"10.00 5\n", "fewer than two points"},
      {"1 2 3 4\n5 6 7 8\n", "line 1 holds 4 numbers; without --columns"},
      {"10.02 5\n10.00 6\n", "does not increase"},
      {grid(5.0, 0.001, 80001), "more than 80000 points"},
  };
  for (const auto& [text, message] : cases) EXPECT_TRUE(Holds(refusal(dir, text), message));
  EXPECT_EQ(refusal(dir, grid(5.0, 0.001, 80000)), "");
}

TEST(Pattern, PointsWrittenWithFewerDecimalsLieOnTheirSteps) {
  // Steps of 0.015592 deg from 3 deg, written with three decimals below 10 deg and two above
  // (as a diffractometer export writes them): every point lies within the rounding of the
  // last decimal written, so the points are taken on their steps. One point moved by a
  // hundredth is off by more than its rounding and is still refused.
  std::string text;
  char line[64];
  for (int i = 0; i < 600; ++i) {
    const double two_theta = 3.0 + 0.015592 * i;
    std::snprintf(line, sizeof line, two_theta < 10.0 ? "%.3f %d\n" : "%.2f %d\n", two_theta, 100 + i);
    text += line;
  }
  PrivateDir dir;
  dir.write("p.xy", text);
  const MeasuredPattern p = read_pattern(dir.file("p.xy"));
  EXPECT_EQ(p.counts.size(), 600u);
  EXPECT_NEAR(p.step, 0.015592, 2e-6);
  ASSERT_EQ(p.notes.size(), 1u);
  EXPECT_TRUE(Holds(p.notes[0], "points are written with too few decimals to show the equal steps"));

  const auto at = text.find("\n11.28 ");  // the point at 11.2794 deg
  ASSERT_NE(at, std::string::npos);
  text.replace(at + 1, 5, "11.29");
  EXPECT_TRUE(Holds(refusal(dir, text), "2theta 11.29 is off the equal steps"));
}

TEST(Pattern, DataFileReadsBackThroughTheProgram) {
  auto& ctx = test_context();
  auto& yidata = ctx.rec.yidata;
  auto& yxdata = ctx.rec.yxdata;
  // A start and step that need four decimals, and counts with fractions: the program must
  // place and count every point as measured.
  PrivateDir dir;
  std::string text = "# synthetic\n";
  char line[64];
  const int n = 1234;
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "%.4f %.2f\n", 10.0125 + 0.0125 * i, 50.25 + (i % 13) * 3.5);
    text += line;
  }
  dir.write("p.xy", text);
  const MeasuredPattern p = read_pattern(dir.file("p.xy"));
  dir.write("p.int", intensity_file_text(p, parse_radiation("Co"), 0, "synthetic"));

  reset_state(ctx);
  Console console("t\np.int\n");
  std::string title;
  DATAIN(ctx, title);
  EXPECT_TRUE(Holds(console.text(), "Intensity data were read.   N =  1234"));
  EXPECT_FLOAT_EQ(yidata.tths, 10.0125f);
  EXPECT_FLOAT_EQ(yxdata.step, 0.0125f);
  EXPECT_NEAR(yidata.tth[n], 10.0125 + 0.0125 * (n - 1), 1e-3);
  EXPECT_FLOAT_EQ(yxdata.lambda1, 1.788965f);
  EXPECT_FLOAT_EQ(yxdata.lambda2, 1.792850f);
  for (int i = 1; i <= n; ++i)
    ASSERT_NEAR(yidata.yo[i] * yxdata.Yscale, p.counts[static_cast<std::size_t>(i - 1)], 1e-3) << i;
}

TEST(Pattern, TheHeaderIsCutBeforeACharacterTheSeventiethColumnWouldSplit) {
  PrivateDir dir;
  dir.write("p.xy", "10.00 5\n10.02 7\n");
  const std::string header = std::string(69, 'a') + "\xC3\xA9tude";  // e acute at bytes 70-71
  const std::string text = intensity_file_text(read_pattern(dir.file("p.xy")), parse_radiation("Cu"), 0, header);
  EXPECT_EQ(text.substr(0, text.find('\n')), std::string(69, 'a'));
}

TEST(Pattern, StepsAndCountsTheFileCannotHoldAreRefused) {
  // 80000 points of 0.0012345449 deg: written as .0012345 in its eight columns, the step
  // would place the last point 0.0036 deg off.
  PrivateDir dir;
  dir.write("p.xy", grid(10.0, 0.0012345449, 80000));
  const MeasuredPattern fine = read_pattern(dir.file("p.xy"));
  try {
    intensity_file_text(fine, parse_radiation("Cu"), 0, "");
    ADD_FAILURE() << "the step was taken";
  } catch (const PrepError& e) {
    EXPECT_TRUE(Holds(e.what(), "written in its eight columns as .0012345"));
    EXPECT_TRUE(Holds(e.what(), "rebin the pattern"));
  }
  dir.write("p.xy", "10.00 5\n10.02 1234567\n");
  try {
    intensity_file_text(read_pattern(dir.file("p.xy")), parse_radiation("Cu"), 0, "");
    ADD_FAILURE() << "the count was taken";
  } catch (const PrepError& e) {
    EXPECT_TRUE(Holds(e.what(), "does not fit the seven columns"));
  }
}

TEST(Pattern, Radiation) {
  const Radiation cu = parse_radiation("cu");
  EXPECT_EQ(cu.lines(), 2);
  EXPECT_DOUBLE_EQ(cu.lambda1, 1.540562);
  EXPECT_DOUBLE_EQ(cu.ratio, 0.5);
  EXPECT_EQ(parse_radiation("MoKa1").lines(), 1);
  EXPECT_DOUBLE_EQ(parse_radiation("MoKa1").lambda1, 0.7093);
  EXPECT_DOUBLE_EQ(parse_radiation("1.54051").lambda1, 1.54051);
  const Radiation three = parse_radiation("1.5406,1.5444,0.48");
  EXPECT_DOUBLE_EQ(three.lambda2, 1.5444);
  EXPECT_DOUBLE_EQ(three.ratio, 0.48);
  EXPECT_THROW(parse_radiation("W"), PrepError);
  EXPECT_THROW(parse_radiation("1.5,2"), PrepError);
  EXPECT_THROW(parse_radiation("-1"), PrepError);
}

}  // namespace
}  // namespace vesk::prep
