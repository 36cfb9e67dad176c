// stub: replaced when the operation is built.
#include "input/scattering_table.hpp"

namespace vesk {

void FTABLE() {}

}  // namespace vesk
