// stub: replaced when the operation is built.
#include "driver/calculation_conditions.hpp"

namespace vesk {

void SETTING(int code, int& first_settings) { (void)code; first_settings = 0; }

}  // namespace vesk
