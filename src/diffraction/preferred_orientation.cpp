// stub: replaced when the operation is built.
#include "diffraction/preferred_orientation.hpp"

namespace vesk {

float PREFER(int, int, int, int, int, float, float, float, float, float) { return 1.0f; }
void HARM2(int, float, float, float, float, float, float& cos_phi, float& cos_psi,
           float& cos_sample) {
  cos_phi = 1.0f;
  cos_psi = 1.0f;
  cos_sample = 1.0f;
}
float FLEGEN(int, float, float) { return 0.0f; }

}  // namespace vesk
