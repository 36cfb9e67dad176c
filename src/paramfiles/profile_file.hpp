// INOUTPRO: reads or writes the profile parameter file (modes 0 input, 1 output, 2 restore, 3 save).
#pragma once

#include <string>

namespace vesk {

void INOUTPRO(int mode, const std::string& title);

}  // namespace vesk
