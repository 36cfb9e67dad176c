// SPACEG: loads the symmetry-operation table symope.d.
#pragma once

#include <string>

namespace vesk {

void SPACEG();

}  // namespace vesk
