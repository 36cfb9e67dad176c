// PROCESS: asks for the 2theta range of the analysis and sets the point indices.
#pragma once

#include <string>

namespace vesk {

// Asks for the low and high 2theta limits until they lie inside both the intensity data
// (tths ... tthe) and the reflection list (tthstr ... tthend) with low <= high; sets tthl,
// tthh and the first and last point indices ipa, ipb on the nominal scale tths + (i-1) step,
// and writes the range with its highest and lowest positive intensity (in counts) to the
// console and the listing. Stops the run when the two ranges do not overlap, since no
// answer could then be accepted.
void PROCESS();

// Index of the data point at 2theta on the nominal scale tths + (i-1) step, truncated,
// kept within 1 ... the capacity of the pattern.
int point_index(float two_theta_deg);

}  // namespace vesk
