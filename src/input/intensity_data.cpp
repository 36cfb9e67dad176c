// stub: replaced when the operation is built.
#include "input/intensity_data.hpp"

namespace vesk {

void DATAIN(std::string& title) { (void)title; }

}  // namespace vesk
