// stub: replaced when the operation is built.
#include "diffraction/structure_factor.hpp"

namespace vesk {

void STFC(float& fabs, float, float, float, float, int, int, int) { fabs = 0.0f; }
float scattering_factor(int, float) { return 0.0f; }

}  // namespace vesk
