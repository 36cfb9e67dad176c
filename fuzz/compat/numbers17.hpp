// The constants of <numbers> for a file built as C++17 in the fuzz build (see
// fuzz/CMakeLists.txt): clang 14 cannot build gemmi's CIF header as C++20.
#pragma once

#if __cplusplus <= 201703L
namespace std::numbers {
inline constexpr double pi = 3.141592653589793238462643383279502884;
}  // namespace std::numbers
#endif
