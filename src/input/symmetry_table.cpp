// stub: replaced when the operation is built.
#include "input/symmetry_table.hpp"

namespace vesk {

void SPACEG() {}

}  // namespace vesk
