// Inputs that once crashed a reader under the fuzzers, each kept as the smallest case that
// showed the fault, with the controlled answer the reader now gives.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "textio/layout.hpp"

namespace vesk::testing {
namespace {

// Groups nested thousands deep overflowed the stack of the layout parser, which recurses
// once per level; such a layout is now refused like any other that does not parse.
TEST(ReaderRegressions, DeeplyNestedLayoutGroupsAreRefusedNotAStackOverflow) {
  const int depth = 20000;
  const std::string layout = std::string(depth, '(') + "F5.1" + std::string(depth, ')');
  float value = 0.0f;
  const std::vector<std::string> lines = {"  1.5"};
  EXPECT_THROW(parse_layout(layout, lines, {&value}), std::invalid_argument);
  EXPECT_THROW(format_layout(layout, {1.5f}), std::invalid_argument);

  // Nesting as deep as any record needs still reads.
  const std::string nested = std::string(8, '(') + "F5.1" + std::string(8, ')');
  EXPECT_EQ(parse_layout(nested, lines, {&value}), "");
  EXPECT_FLOAT_EQ(value, 1.5f);
}

}  // namespace
}  // namespace vesk::testing
