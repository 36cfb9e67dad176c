// The physical sense of a refined model: what no measured pattern can mean, whatever Rwp it
// gives. Widths must be real (FWHM^2 = U tan^2(theta) + V tan(theta) + W above 0) and the
// asymmetry (the ratio of a peak's low-side to its high-side half width) positive over the
// whole analysis range of every phase; occupancies lie within 0 ... 1 and temperature
// factors are not negative, each beyond its e.s.d.
#pragma once

#include <string>
#include <vector>

#include "engine/stage_groups.hpp"
#include "state/records.hpp"

namespace vesk {

struct Violation {
  GroupKey group;       // the group whose values make no sense
  std::string message;  // names the phase and parameter, and the value
  // A negative B is told but not held: it takes up the absorption and surface roughness a
  // flat-plate model leaves out, and holding it would move that misfit into the other
  // parameters. Widths, asymmetry and occupancies outside their bounds have no such meaning.
  bool hold = true;
};

std::vector<Violation> physical_violations(const Records& rec);

}  // namespace vesk
