// Free-format (list-directed) reading of console answers: values separated by blanks,
// commas or line ends, over as many lines as needed. An empty line gives no value; a slash
// ends the answer early and leaves the remaining targets unchanged; whatever follows the
// last value needed on its line is ignored. Texts are whole lines cut or padded to a width.
// A malformed number or the end of the input stops the run naming the source.
#pragma once

#include <initializer_list>
#include <istream>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace vesk {

using FreeTarget = std::variant<int*, float*>;

void read_free(std::istream& in, std::string_view source, std::span<const FreeTarget> targets);
inline void read_free(std::istream& in, std::string_view source,
                      std::initializer_list<FreeTarget> targets) {
  read_free(in, source, std::span<const FreeTarget>(targets.begin(), targets.size()));
}

// Reads an answer from the console into the targets.
void ask(std::initializer_list<FreeTarget> targets);
// Reads one integer from the console (menus); the value stays 0 when a slash comes first.
int ask_int();
// Reads one whole console line and returns its first `width` characters, padded with blanks
// (70 for the job title, 30 for a file name).
std::string ask_text(int width);

}  // namespace vesk
