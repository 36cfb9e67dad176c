// First checks of the layout writer and reader and of the free-format reader on the
// common items; the full tables of cases follow in the other files of this folder.
#include <gtest/gtest.h>

#include <sstream>

#include "textio/free_format.hpp"
#include "textio/layout.hpp"
#include "textio/run_stop.hpp"

namespace vesk {
namespace {

TEST(LayoutBasic, WritesCommonItems) {
  EXPECT_EQ(format_layout("(I5,F10.3,F7.0,A5,A,2X,TR3,'q')",
                          {LayoutValue(12), LayoutValue(1.5f), LayoutValue(2.0), LayoutValue("ab"),
                           LayoutValue("xyz")}),
            "   12     1.500     2.   abxyz     q\n");
  EXPECT_EQ(format_layout("(2(I3,/))", {1, 2}), "  1\n  2\n\n");
}

TEST(LayoutBasic, ReadsCommonItems) {
  int n = 0;
  float x = 0;
  std::string s;
  std::vector<std::string> lines{"   12  1 5 ab"};
  EXPECT_EQ(parse_layout("(I5,F5.1,1X,A2)", lines, {&n, &x, &s}), "");
  EXPECT_EQ(n, 12);
  EXPECT_FLOAT_EQ(x, 1.5f);
  EXPECT_EQ(s, "ab");
}

TEST(FreeFormatBasic, ReadsValuesOverLines) {
  std::istringstream in("1,\n\n 2.5 9\nnext\n");
  int a = 0;
  float b = 0;
  read_free(in, "the console", {&a, &b});
  EXPECT_EQ(a, 1);
  EXPECT_FLOAT_EQ(b, 2.5f);
  std::string rest;
  std::getline(in, rest);
  EXPECT_EQ(rest, "next");
}

}  // namespace
}  // namespace vesk
