// DERIVE: derivatives of d* by the refinable cell parameters of a component, which give the
// peak-position derivatives of the cell in the profile function.
#include "diffraction/cell_derivatives.hpp"

#include <algorithm>
#include <cmath>

#include "state/parameter_positions.hpp"
#include "state/records.hpp"

namespace vesk {

namespace {

constexpr float kDegToRad = 0.017453292f;  // pi/180, single precision as the model uses it
constexpr float kRadToDeg = 57.29578f;     // 180/pi
constexpr float kFourThirdsRadToDeg = 229.18312f / 3.0f;  // (4/3)(180/pi)

// One row of derivatives for the reduced indices u = h/a, v = k/b, w = l/c of a reflection
// of d* = ds. d*^2 of the cell is the quadratic form
//   [u^2 sin^2 al + v^2 sin^2 be + w^2 sin^2 ga + 2uv Cga + 2vw Cal + 2uw Cbe] / D
// with D = 1 - cos^2 al - cos^2 be - cos^2 ga + 2 cos al cos be cos ga, and each entry is
// (1/(2 d*)) times the derivative of that form.
void derivative_row(int laue, float a, float b, float c, float alpha, float beta, float gamma,
                    float u, float v, float w, float ds, float* row) {
  switch (laue) {
    case 1: {
      const float ca = std::cos(alpha * kDegToRad), sa = std::sin(alpha * kDegToRad);
      const float cb = std::cos(beta * kDegToRad), sb = std::sin(beta * kDegToRad);
      const float cg = std::cos(gamma * kDegToRad), sg = std::sin(gamma * kDegToRad);
      const float d = 1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg;
      const float c_al = cb * cg - ca, c_be = cg * ca - cb, c_ga = ca * cb - cg;
      const float ds2 = ds * ds;
      row[1] = -kRadToDeg * (u * u * sa * sa + u * w * c_be + u * v * c_ga) / (d * a * ds);
      row[2] = -kRadToDeg * (u * v * c_ga + v * v * sb * sb + v * w * c_al) / (d * b * ds);
      row[3] = -kRadToDeg * (u * w * c_be + v * w * c_al + w * w * sg * sg) / (d * c * ds);
      row[4] = (v * w + u * u * ca + ds2 * c_al - u * w * cg - u * v * cb) * sa / (d * ds);
      row[5] = (u * w + v * v * cb + ds2 * c_be - v * w * cg - u * v * ca) * sb / (d * ds);
      row[6] = (u * v + w * w * cg + ds2 * c_ga - v * w * cb - u * w * ca) * sg / (d * ds);
      return;
    }
    case 2: {  // monoclinic, unique axis c
      const float cg = std::cos(gamma * kDegToRad), sg = std::sin(gamma * kDegToRad);
      const float sg2 = sg * sg;
      row[1] = -kRadToDeg * (u * u - u * v * cg) / (a * ds * sg2);
      row[2] = -kRadToDeg * (v * v - u * v * cg) / (b * ds * sg2);
      row[3] = -kRadToDeg * w * w / (c * ds);
      row[4] = -((u * u + v * v) * cg - u * v * (1.0f + cg * cg)) / (ds * sg2 * sg);
      return;
    }
    case 3: {  // monoclinic, unique axis b
      const float cb = std::cos(beta * kDegToRad), sb = std::sin(beta * kDegToRad);
      const float sb2 = sb * sb;
      row[1] = -kRadToDeg * (u * u - u * w * cb) / (a * ds * sb2);
      row[2] = -kRadToDeg * v * v / (b * ds);
      row[3] = -kRadToDeg * (w * w - u * w * cb) / (c * ds * sb2);
      row[4] = -((u * u + w * w) * cb - u * w * (1.0f + cb * cb)) / (ds * sb2 * sb);
      return;
    }
    case 4:  // orthorhombic
      row[1] = -kRadToDeg * u * u / (a * ds);
      row[2] = -kRadToDeg * v * v / (b * ds);
      row[3] = -kRadToDeg * w * w / (c * ds);
      return;
    case 5:
    case 6:  // tetragonal: b moves with a
      row[1] = -kRadToDeg * (u * u + v * v) / (a * ds);
      row[2] = -kRadToDeg * w * w / (c * ds);
      return;
    case 7:
    case 8:
    case 9:
    case 12:
    case 13:  // hexagonal axes: b moves with a, gamma = 120 deg
      row[1] = -kFourThirdsRadToDeg * (u * u + u * v + v * v) / (a * ds);
      row[2] = -kRadToDeg * w * w / (c * ds);
      return;
    case 10:
    case 11: {  // rhombohedral axes: a = b = c, alpha = beta = gamma
      const float ca = std::cos(alpha * kDegToRad), sa = std::sin(alpha * kDegToRad);
      const float f = 1.0f + ca - 2.0f * ca * ca;
      row[1] = -kRadToDeg * ds / a;
      row[2] = ((u * v + v * w + w * u) * (1.0f + 2.0f * ca * ca) -
                ca * (ca + 2.0f) * (u * u + v * v + w * w)) *
               sa / (ds * f * f);
      return;
    }
    case 14:
    case 15:  // cubic
      row[1] = -kRadToDeg * ds / a;
      return;
    default:
      return;
  }
}

}  // namespace

int cell_parameter_count(int laue) {
  switch (laue) {
    case 1: return 6;
    case 2:
    case 3: return 4;
    case 4: return 3;
    case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13: return 2;
    case 14:
    case 15: return 1;
    default: return 0;
  }
}

void DERIVE(int c) {
  const int laue = modelp.laue[c];
  const float a = cell(c, 1), b = cell(c, 2), cc = cell(c, 3);
  const float alpha = cell(c, 4), beta = cell(c, 5), gamma = cell(c, 6);
  const int first = std::max(reflec.nrxa, 1);
  for (int i = first; i <= reflec.nrxb; ++i) {
    if (reflec.icmp[i] != c) continue;
    float row[7] = {};
    const float ds = reflec.dstar[i];
    if (ds > 0.0f) {
      const float u = static_cast<float>(reflec.hkl[i][1]) / a;
      const float v = static_cast<float>(reflec.hkl[i][2]) / b;
      const float w = static_cast<float>(reflec.hkl[i][3]) / cc;
      derivative_row(laue, a, b, cc, alpha, beta, gamma, u, v, w, ds, row);
    }
    const bool finite = std::all_of(row + 1, row + 7, [](float x) { return std::isfinite(x); });
    for (int m = 1; m <= 6; ++m) cons.ddcell[i][m] = finite ? row[m] : 0.0f;
  }
}

}  // namespace vesk
