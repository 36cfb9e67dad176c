// Parameter selection: the selection codes of every parameter before the variables are
// numbered. Ten cumulative levels (SELECTC), the automatic schedule by cycle (SELECTA),
// the manual choice of a level (SELECTS) and the full-manual choice of every code (SELECTM).
#pragma once

namespace vesk {

// Sets the codes of the cumulative selection levels 1 ... level (1 background and scales,
// 2 cell / peak shift, 3 FWHM, 4 asymmetry, 5 shape constants, 6 shape slopes, 7 OATM,
// 8 texture, 9 E, 10 atoms). struc nonzero keeps OATM fixed when an atom refines its B.
void SELECTC(int level, int struc);

// Automatic mode: the level for this cycle number; with struc = 1 level 10 instead.
void SELECTA(int cycle, int& newsel, int struc);

// Manual mode: asks for a level and the number of cycles n (0 = to convergence).
void SELECTS(int cycle, int& newsel, int& n, int& struc);

// Full-manual mode: asks for the code of every parameter group and the number of cycles n.
void SELECTM(int cycle, int& newsel, int& n, int struc);

}  // namespace vesk
