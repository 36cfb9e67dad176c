// SETTING: the calculation conditions Y(lim) and the damping factors.
#pragma once

#include <string>

namespace vesk {

void SETTING(int code, int& first_settings);

}  // namespace vesk
