// DATAIN: asks for the job title and the intensity data file and loads the pattern.
#pragma once

#include <string>

namespace vesk {

void DATAIN(std::string& title);

}  // namespace vesk
