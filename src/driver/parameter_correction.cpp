// stub: replaced when the operation is built.
#include "driver/parameter_correction.hpp"

namespace vesk {

void CORRECT(int& code) { code = -2; }

}  // namespace vesk
