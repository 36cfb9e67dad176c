// INOUTSTR: reads or writes the structural parameter file (modes as INOUTPRO).
#pragma once

#include <string>

namespace vesk {

void INOUTSTR(int mode, const std::string& title);

}  // namespace vesk
