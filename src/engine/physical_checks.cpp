#include "engine/physical_checks.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "state/parameter_positions.hpp"
#include "vesk/text.hpp"

namespace vesk {

namespace {

constexpr int kSamples = 64;  // points over the range at which the asymmetry is looked at
constexpr double kDegToRad = 0.017453292519943295;

struct Range {
  double low_deg = 0, high_deg = 0;  // 2theta of the analysis range
};

Range analysis_range(const Records& rec) {
  const auto& yxdata = rec.yxdata;
  const auto& yidata = rec.yidata;
  if (yxdata.ipa < 1 || yxdata.ipb > kMaxPoints || yxdata.ipa > yxdata.ipb) return {yxdata.tthl, yxdata.tthh};
  return {yidata.tth[yxdata.ipa], yidata.tth[yxdata.ipb]};
}

double theta_of(double two_theta_deg) { return 0.5 * two_theta_deg * kDegToRad; }

std::string number(double value) {
  std::ostringstream out;
  out.precision(5);
  out << value;
  return out.str();
}

// The lowest FWHM^2 = U t^2 + V t + W for t = tan(theta) over the range, and its 2theta: at an
// end of the range or at the vertex of the parabola.
std::pair<double, double> lowest_fwhm_squared(double u, double v, double w, const Range& range) {
  const auto at = [&](double t) { return (u * t + v) * t + w; };
  const double t_low = std::tan(theta_of(range.low_deg)), t_high = std::tan(theta_of(range.high_deg));
  std::pair<double, double> lowest{at(t_low), range.low_deg};
  if (at(t_high) < lowest.first) lowest = {at(t_high), range.high_deg};
  if (u > 0.0) {
    const double t = -v / (2.0 * u);
    if (t > t_low && t < t_high && at(t) < lowest.first) lowest = {at(t), 2.0 * std::atan(t) / kDegToRad};
  }
  return lowest;
}

// The lowest asymmetry A = a0 + a1 (sqrt2 - 1/sin(theta)) + a2 (2 - 1/sin^2(theta)) over the
// range, and its 2theta.
std::pair<double, double> lowest_asymmetry(double a0, double a1, double a2, const Range& range) {
  std::pair<double, double> lowest{HUGE_VAL, range.low_deg};
  for (int i = 0; i <= kSamples; ++i) {
    const double two_theta = range.low_deg + (range.high_deg - range.low_deg) * i / kSamples;
    const double s = std::sin(theta_of(two_theta));
    if (s <= 0.0) continue;
    const double a = a0 + a1 * (std::sqrt(2.0) - 1.0 / s) + a2 * (2.0 - 1.0 / (s * s));
    if (a < lowest.first) lowest = {a, two_theta};
  }
  return lowest;
}

// A value outside [low, high] by more than its e.s.d. (high infinite: no upper bound).
bool outside(float value, float esd, double low, double high) {
  const double v = value, e = std::fabs(esd);
  return v < low - e || v > high + e;
}

void check_profile(const Records& rec, int phase, const Range& range, std::vector<Violation>& out) {
  const auto& par = rec.parame.par;
  const std::string of_phase = " of phase " + std::to_string(phase);
  const auto [fwhm_sq, at_fwhm] = lowest_fwhm_squared(par[pos_fwhm(phase, 1)], par[pos_fwhm(phase, 2)],
                                                      par[pos_fwhm(phase, 3)], range);
  if (!(fwhm_sq > 0.0))
    out.push_back({{GroupKind::widths, phase},
                   "FWHM^2 = U tan^2(theta) + V tan(theta) + W" + of_phase + " falls to " + number(fwhm_sq) +
                       " at 2theta " + number(at_fwhm) + " deg, inside the range: its peaks have no width there"});
  const auto [asym, at_asym] = lowest_asymmetry(par[pos_fwhm(phase, 4)], par[pos_fwhm(phase, 5)],
                                                par[pos_fwhm(phase, 6)], range);
  if (!(asym > 0.0))
    out.push_back({{GroupKind::asymmetry, phase},
                   "the asymmetry" + of_phase + " falls to " + number(asym) + " at 2theta " + number(at_asym) +
                       " deg, inside the range: a peak's low side has no width there"});
  const float b = par[pos_oatm(phase)];
  if (outside(b, rec.parame.esd[pos_oatm(phase)], 0.0, HUGE_VAL))
    out.push_back({{GroupKind::overall_b, phase},
                   "the overall B" + of_phase + " is " + number(b) + " A^2, negative beyond its e.s.d.", false});
}

void check_atoms(const Records& rec, int phase, std::vector<Violation>& out) {
  const auto& stpara = rec.stpara;
  const int natm = std::clamp(stpara.natm[phase], 0, kMaxAtoms);
  for (int j = 1; j <= natm; ++j) {
    const std::string atom = "atom " + trimmed(stpara.atnam[phase][j].str()) + " of phase " + std::to_string(phase);
    const float g = stpara.apar[phase][j][1], b = stpara.apar[phase][j][5];
    if (outside(g, stpara.aesd[phase][j][1], 0.0, 1.0))
      out.push_back({{GroupKind::atoms, phase},
                     "the occupancy of " + atom + " is " + number(g) + ", outside 0 ... 1 beyond its e.s.d."});
    if (outside(b, stpara.aesd[phase][j][5], 0.0, HUGE_VAL))
      out.push_back({{GroupKind::atoms, phase},
                     "the B of " + atom + " is " + number(b) + " A^2, negative beyond its e.s.d.", false});
  }
}

}  // namespace

std::vector<Violation> physical_violations(const Records& rec) {
  std::vector<Violation> out;
  const Range range = analysis_range(rec);
  const int ncom = std::clamp(rec.modelp.ncom, 0, kMaxComponents);
  for (int phase = 1; phase <= ncom; ++phase) {
    check_profile(rec, phase, range, out);
    check_atoms(rec, phase, out);
  }
  return out;
}

}  // namespace vesk
