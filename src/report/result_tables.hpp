// OUTTAB: the final report of a refinement in the listing: the optional transfer of the
// overall temperature factors, the refined parameters, the phase analysis, the reflection
// data and the variation of the profile shape with 2theta.
#pragma once

namespace vesk {

// Runs once at the end of a refinement, after the Bragg R factors and before the output
// dialogues of the parameter files (which therefore save any transferred temperature
// factors). The argument is not used.
//
// Where a figure is undefined (all scales 0, Z = 0 or a zero cell volume in the phase
// analysis; no reflection with a positive calculated intensity for the relative intensity)
// its field is filled with asterisks and the report goes on.
void OUTTAB(int unused);

}  // namespace vesk
