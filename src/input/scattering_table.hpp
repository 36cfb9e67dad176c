// FTABLE: loads the scattering-factor table ftable.d.
#pragma once

#include <string>

namespace vesk {

void FTABLE();

}  // namespace vesk
