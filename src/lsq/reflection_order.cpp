// stub: replaced when the operation is built.
#include "lsq/reflection_order.hpp"

namespace vesk {

void ARRANGE() {}

}  // namespace vesk
