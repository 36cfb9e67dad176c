// stub: replaced when the operation is built.
#include "driver/analysis_range.hpp"

namespace vesk {

void PROCESS() {}

}  // namespace vesk
