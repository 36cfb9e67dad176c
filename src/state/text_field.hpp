// Fixed-length, blank-padded text held inside the plain records (labels, atom names).
// Zero bytes left by a reset read as blanks.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace vesk {

template <int N>
struct TextField {
  char c[N];

  // The text as N characters, zero bytes shown as blanks.
  std::string str() const {
    std::string s(c, c + N);
    for (char& ch : s)
      if (ch == '\0') ch = ' ';
    return s;
  }
  // Stores the first N characters of text, padded with blanks.
  void set(std::string_view text) {
    std::memset(c, ' ', N);
    std::memcpy(c, text.data(), text.size() < N ? text.size() : N);
  }
};

}  // namespace vesk
