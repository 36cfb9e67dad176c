// STFC: the structure-factor amplitude |F| of one reflection from the atoms of its component,
// with interpolated scattering factors, anomalous terms and, on request, d|F|^2 per atom parameter.
#pragma once

namespace vesk {

// |F| of reflection (h, k, l) of component c at s = sin(theta)/lambda = dstar/2.
//   fabs   out: the amplitude in electrons (not squared); 0 when the reflection cannot be evaluated
//   h,k,l  in:  Miller indices as reals
//   s      in:  sin(theta)/lambda (1/A)
//   c      in:  component 1 ... ncom
//   i      in:  reflection number; only places the derivatives in dfdf.dfdf[i]
//   nder   in:  1 computes and stores dfdf.dfdf[i][j][1..5] = d|F|^2 / d(occupancy, x, y, z, B)
//               for every atom j of c; 0 leaves dfdf untouched
void STFC(float& fabs, float h, float k, float l, float s, int c, int i, int nder);

// f0 + delta f' of atom type t at s by quadratic forward-difference interpolation of the
// 32-point table (sin(theta)/lambda = 0, 0.05, ..., 1.55). Beyond the table's last three rows
// the last three rows are used (extrapolation); a negative s reads as 0; a type outside
// 1 ... ntyp gives 0.
float scattering_factor(int t, float s);

}  // namespace vesk
