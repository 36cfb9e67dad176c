// CYCLES: the refinement cycles, their modes, stop rules and end-of-run options.
#pragma once

#include <string>

namespace vesk {

void CYCLES(int code, const std::string& title);

}  // namespace vesk
