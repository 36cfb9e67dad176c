// stub: replaced when the operation is built.
#include "paramfiles/profile_file.hpp"

namespace vesk {

void INOUTPRO(int mode, const std::string& title) { (void)mode; (void)title; }

}  // namespace vesk
