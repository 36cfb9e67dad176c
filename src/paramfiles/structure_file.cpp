// stub: replaced when the operation is built.
#include "paramfiles/structure_file.hpp"

namespace vesk {

void INOUTSTR(int mode, const std::string& title) { (void)mode; (void)title; }

}  // namespace vesk
