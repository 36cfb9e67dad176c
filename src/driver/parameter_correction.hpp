// CORRECT: the correction menu before a refinement; returns 0 refine, -1 preview, -2 abandon.
#pragma once

#include <string>

namespace vesk {

void CORRECT(int& code);

}  // namespace vesk
