// The plain one-point profile function of the tests: background, split pseudo-Voigt or split
// Pearson VII lines and the derivative table, straight from the records.
#include "lsq/profile_function_reference.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "state/angle_units.hpp"
#include "state/parameter_positions.hpp"
#include "vesk/crystal_system.hpp"

namespace vesk::testing {

namespace {

constexpr float kReach = 4.0f;               // degrees from line 1 beyond which a reflection is left out
constexpr float kTwoOverPi = 0.63661975f;    // Lorentz peak height of unit area and unit FWHM
constexpr float kGaussHeight = 0.93943727f;  // 2 sqrt(ln 2 / pi): Gauss height, unit area and FWHM
constexpr float kSqrt2 = 1.4142135f;

// Multipliers f1, f2, f3 of t1, t2, t3 in the peak shift: (cos 2theta, sin 2theta, tan theta)
// for nspc 2, powers of 2theta (deg) for nspc 3 and of tan theta for nspc 4, those up to the
// shift function's number of terms; 0 for any other.
void shift_multipliers(const Records& rec, float tth1, float sin_t, float cos_t, float tan_t, float (&f)[4]) {
  const int nspc = rec.modelp.nspc;
  f[1] = f[2] = f[3] = 0.0f;
  if (nspc == 2) {
    f[1] = cos_t * cos_t - sin_t * sin_t;
    f[2] = 2.0f * sin_t * cos_t;
    f[3] = tan_t;
  } else if (nspc == 3 || nspc == 4) {
    float power = 1.0f;
    for (int m = 1; m <= 3 && m < rec.modelp.ntmx; ++m) {
      power *= nspc == 3 ? tth1 : tan_t;
      f[m] = power;
    }
  }
}

}  // namespace

void reference_point(Records& rec, int status, int n, float& Yo, float& Yc, float& Yb, float (&D)[N_V]) {
  const auto& modelp = rec.modelp;
  const auto& yxdata = rec.yxdata;
  const auto& tthx = rec.tthxs.tthx;
  const auto& cons = rec.cons;
  const auto& stpara = rec.stpara;
  const auto& ipar = rec.psele.ipar;
  const float* par = rec.parame.par;
  auto& reflec = rec.reflec;
  auto& yidata = rec.yidata;

  Yo = yidata.yo[n];
  if (Yo <= 0.0f) {
    yidata.yc[n] = 0.0f;
    return;
  }
  const bool derivatives = status == 0;
  const bool profile_rows = derivatives && rec.psele.nprof != 0;
  const int nsod = modelp.nsod == 2 ? 2 : 1;
  const bool pearson = modelp.nfnc == 1;
  // A ratio below 0 or not a number gives line 2 no intensity and no derivative.
  const bool E_in_model = nsod == 2 && std::isfinite(par[kPosE]) && par[kPosE] >= 0.0f;
  const float E = E_in_model ? par[kPosE] : 0.0f;
  const float f1 = 1.0f / (1.0f + E);
  const float tth = yidata.tth[n];

  // Background b0 + b1 x + ... + b5 x^5, x the point's place in the range mapped onto -1 ... 1.
  const float range = yxdata.tthh - yxdata.tthl;
  const float xb = range != 0.0f ? (2.0f * tth - yxdata.tthl - yxdata.tthh) / range : 0.0f;
  float xpow[6] = {1.0f};
  for (int m = 1; m < 6; ++m) xpow[m] = xpow[m - 1] * xb;
  Yb = par[pos_bj(1)];
  for (int m = 2; m <= 6; ++m) Yb += par[pos_bj(m)] * xpow[m - 1];
  if (derivatives)
    for (int m = 1; m <= 6; ++m)
      if (ipar[pos_bj(m)] != 0) D[ipar[pos_bj(m)]] = xpow[m - 1];
  const auto add = [&](int v, float term) {
    if (v != 0) D[v] += term;
  };

  float sumY = 0.0f;
  std::vector<std::pair<int, float>> reaching;  // reflection, its lines' sum at the point
  for (int i = std::max(reflec.nrxa, 1); i <= std::min(reflec.nrxb, kMaxReflections); ++i) {
    const float tth1 = tthx[i][1];
    const int c = reflec.icmp[i];
    if (tth1 + kReach < tth || tth1 - kReach > tth || c <= 0 || c > kMaxComponents) continue;
    const float sin_t = std::sin(tth1 * kThetaRadPerTwoThetaDeg);
    const float cos_t = std::sqrt(1.0f - sin_t * sin_t);
    const float tan_t = sin_t / cos_t;
    const float(&p)[7][3] = cons.prfc[i];
    for (int j = 1; j <= nsod; ++j) {
      if (n < cons.ipfa[i][j] || n > cons.ipfb[i][j]) continue;
      if (reaching.empty() || reaching.back().first != i) reaching.emplace_back(i, 0.0f);

      // The line's profile: side s = 1 (L) below the peak, 2 (H) from it on.
      const float Ij = j == 1 ? reflec.rical[i] * f1 : reflec.rical[i] * f1 * E;
      const float x = tth - tthx[i][j];
      const int s = x < 0.0f ? 1 : 2;
      const float x2 = x * x;
      float T = 0.0f, u = 0.0f, uL = 0.0f, uG = 0.0f, gauss = 0.0f, tpow = 1.0f, m_s = 0.0f;
      if (pearson) {
        m_s = s == 1 ? cons.eltk[i] : cons.ehtk[i];
        T = 1.0f + x2 * p[2][s];
        tpow = std::pow(T, m_s);
        u = p[1][1] / tpow;
      } else {
        T = 1.0f + x2 * p[3][s];
        uL = p[2][s] / T;
        const float S = x2 * p[5][s];
        if (S <= 15.0f) gauss = std::exp(-S);
        uG = p[4][s] * gauss;
        u = uL + uG;
      }
      const float Y = Ij * u;
      sumY += Y;
      reaching.back().second += Y;
      if (!derivatives) continue;

      const float scale = par[pos_scale(c)];
      if (scale != 0.0f) add(ipar[pos_scale(c)], Y / scale);
      if (!profile_rows) continue;

      // dY/d(peak position) = K x.
      const float K = pearson ? 2.0f * Y * m_s * p[2][s] / T
                              : 2.0f * ((Ij * uG) * p[5][s] + (Ij * uL) * p[3][s] / T);
      const float Kx = K * x;
      if (modelp.nspc >= 1) add(ipar[pos_tj(1)], Kx);
      float f[4];
      shift_multipliers(rec, tth1, sin_t, cos_t, tan_t, f);
      for (int m = 1; m <= 3; ++m) add(ipar[pos_tj(m + 1)], Kx * f[m]);
      if (E_in_model) add(ipar[kPosE], j == 1 ? -Y * f1 : reflec.rical[i] * f1 * f1 * u);

      if (ipar[pos_cell(c, 1)] != 0) {
        const float lambda = j == 1 ? yxdata.lambda1 : yxdata.lambda2;
        const float factor = lambda / std::cos(tthx[i][j] * kThetaRadPerTwoThetaDeg) * Kx;
        for (int m = 1; m <= independent_cell_parameters(modelp.laue[c]); ++m)
          D[ipar[pos_cell(c, 1)] + m - 1] += factor * cons.ddcell[i][m];
      }

      const float H = cons.fwhmk[i];
      if (H > 0.0f) {
        const float G = (K * x2 - Y) / H;
        const float tan_factor[4] = {0.0f, tan_t * tan_t, tan_t, 1.0f};
        for (int m = 1; m <= 3; ++m) add(ipar[pos_fwhm(c, m)], G * 0.5f * tan_factor[m] / H);
      }

      const float A = cons.asymk[i];
      if (A > 0.0f) {
        float Q = s == 1 ? K * x2 / (A * (A + 1.0f)) : -K * x2 / (A + 1.0f);
        Q += pearson ? Y * p[1][2] : (1.0f - p[1][1]) * Y / (A + 1.0f);
        const float a_factor[4] = {0.0f, 1.0f, kSqrt2 - 1.0f / sin_t, 2.0f - 1.0f / (sin_t * sin_t)};
        for (int m = 1; m <= 3; ++m) add(ipar[pos_fwhm(c, 3 + m)], Q * a_factor[m]);
      }

      // R[side] = dY/d(shape value of the side).
      float R[3] = {};
      for (int side = 1; side <= 2; ++side) {
        if (pearson) {
          float V = Ij * p[4][side] / tpow;
          if (side == s) V = V + Y * ((1.0f - 1.0f / T) * p[3][side] - std::log(T));
          const float e = par[pos_aem(c, 2 * side - 1)] + par[pos_aem(c, 2 * side)] * tth1;
          R[side] = e != 0.0f ? V * (0.969738f - 1.578143f / (e * e)) : 0.0f;
        } else {
          R[side] = Y * p[1][side] * p[6][s];
          if (side == s) {
            R[side] = -R[side];
            if (H > 0.0f) R[side] += Ij * p[1][s] / H * (kTwoOverPi / T - kGaussHeight * gauss);
          }
        }
      }
      add(ipar[pos_aem(c, 1)], R[1]);
      add(ipar[pos_aem(c, 2)], R[1] * tth1);
      add(ipar[pos_aem(c, 3)], R[2]);
      add(ipar[pos_aem(c, 4)], R[2] * tth1);

      const float stol = reflec.dstar[i] / 2.0f;
      add(ipar[pos_oatm(c)], -2.0f * Y * stol * stol);

      if (stpara.npof[c] != 0 && rec.strfac.pof[i] != 0.0f)
        for (int m = 1; m <= std::min(stpara.nxtp[c], kMaxTexture); ++m)
          add(ipar[pos_xtex(c, m)], Y / rec.strfac.pof[i] * rec.preferf.dpof[i][m]);

      const float f_sq = rec.strfac.fabs[i] * rec.strfac.fabs[i];
      if (f_sq > 1e-4f)
        for (int a = 1; a <= std::min(stpara.natm[c], kMaxAtoms); ++a)
          for (int q = 1; q <= 5; ++q) {
            const float term = Y / f_sq * rec.dfdf.dfdf[i][a][q];
            const bool minus = (q == 3 && stpara.iy[c][a] < 0) || (q == 4 && stpara.iz[c][a] < 0);
            if (rec.psele.iatp[c][a][q] != 0) D[rec.psele.iatp[c][a][q]] += minus ? -term : term;
          }
    }
  }

  Yc = Yb + sumY;
  yidata.yc[n] = Yc;
  if (sumY > 1e-4f)
    for (const auto& [i, y] : reaching) reflec.riobs[i] += (Yo - Yb) * yxdata.step * y / sumY;
}

}  // namespace vesk::testing
