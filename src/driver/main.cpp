// The VESK program: Rietveld refinement of X-ray powder diffraction patterns at the console.
#include "driver/program.hpp"

int main() { return vesk::MAIN(); }
