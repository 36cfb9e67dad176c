// Fuzz target of the record-layout reader and writer: a fuzzed layout applied to fuzzed
// lines by parse_layout and by RecordReader, then the values written back by format_layout.
// Input: one byte with the number of targets, one byte per target giving its kind (and the
// value it holds before the read), the layout on the first line, the records after it.
#include <limits>
#include <stdexcept>
#include <variant>
#include <vector>

#include "harness.hpp"
#include "textio/layout.hpp"

namespace {

using vesk::LayoutTarget;
using vesk::LayoutValue;

// Values the targets hold before a read, so that the writer also meets the awkward ones.
constexpr float kStartValues[] = {0.0f,    -0.5f,   123.456f, 1.0e30f, -9.99e9f,
                                  1.0e-40f, 0.0005f, std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN()};
constexpr int kStartCount = sizeof kStartValues / sizeof kStartValues[0];

struct Targets {
  std::vector<int> ints;
  std::vector<float> floats;
  std::vector<double> doubles;
  std::vector<std::string> texts;
  std::vector<LayoutTarget> order;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vesk;
  fuzz::Sandbox::get().console("");
  if (size < 1) return 0;
  const size_t count = data[0] % 16;
  if (size < 1 + count) return 0;

  Targets t;
  t.ints.reserve(count);
  t.floats.reserve(count);
  t.doubles.reserve(count);
  t.texts.reserve(count);
  for (size_t n = 0; n < count; ++n) {
    const uint8_t kind = data[1 + n];
    const float start = kStartValues[(kind >> 2) % kStartCount];
    switch (kind % 4) {
      case 0: t.ints.push_back(static_cast<int>(kind) - 128); t.order.emplace_back(&t.ints.back()); break;
      case 1: t.floats.push_back(start); t.order.emplace_back(&t.floats.back()); break;
      case 2: t.doubles.push_back(static_cast<double>(start)); t.order.emplace_back(&t.doubles.back()); break;
      default: t.texts.emplace_back("text"); t.order.emplace_back(&t.texts.back()); break;
    }
  }

  const std::string_view text = fuzz::as_text(data + 1 + count, size - 1 - count);
  const size_t end_of_layout = text.find('\n');
  const std::string layout(text.substr(0, end_of_layout));
  const std::string records(end_of_layout == std::string_view::npos ? std::string_view()
                                                                    : text.substr(end_of_layout + 1));
  std::vector<std::string> lines;
  {
    std::istringstream split(records);
    for (std::string line; std::getline(split, line);) lines.push_back(line);
  }

  // A layout that does not parse is a fault of the calling code, reported as invalid_argument;
  // the program's own layouts are fixed texts.
  try {
    const std::string problem = parse_layout(layout, lines, t.order);
    // A complete read fills every target, and only with finite numbers.
    if (problem.empty()) {
      for (float f : t.floats) fuzz::require(std::isfinite(f), "a real read as not finite");
      for (double x : t.doubles) fuzz::require(std::isfinite(x), "a double read as not finite");
    }
  } catch (const std::invalid_argument&) {
    return 0;
  }

  // The same records through the file reader, read again and again until they run out.
  std::istringstream stream(records);
  RecordReader reader(stream, "fuzzed.d");
  fuzz::completes([&] {
    for (int pass = 0; pass < 8 && !reader.at_end(); ++pass) {
      const size_t before = static_cast<size_t>(reader.record());
      reader.read(layout, t.order);
      fuzz::require(static_cast<size_t>(reader.record()) > before, "a read consumed no record");
    }
  });

  // And the targets' values written back by the same layout.
  std::vector<LayoutValue> values;
  size_t i = 0, f = 0, d = 0, s = 0;
  for (const LayoutTarget& target : t.order) {
    if (std::holds_alternative<int*>(target)) values.emplace_back(t.ints[i++]);
    else if (std::holds_alternative<float*>(target)) values.emplace_back(t.floats[f++]);
    else if (std::holds_alternative<double*>(target)) values.emplace_back(t.doubles[d++]);
    else values.emplace_back(t.texts[s++]);
  }
  try {
    const std::string written = format_layout(layout, values);
    fuzz::require(written.empty() || written.back() == '\n', "written text ends without a line end");
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
