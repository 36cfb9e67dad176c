// PROCESS: asks for the 2theta range of the analysis and sets the point indices.
#pragma once

#include <string>

namespace vesk {

void PROCESS();

}  // namespace vesk
