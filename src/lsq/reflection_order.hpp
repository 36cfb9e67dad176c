// ARRANGE: reciprocal cells, d* and the ordering of the reflection list.
#pragma once

#include <string>

namespace vesk {

void ARRANGE();

}  // namespace vesk
