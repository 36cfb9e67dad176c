// stub: replaced when the operation is built.
#include "control/cycles.hpp"

namespace vesk {

void CYCLES(int code, const std::string& title) { (void)code; (void)title; }

}  // namespace vesk
