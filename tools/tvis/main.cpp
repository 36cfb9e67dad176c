// tvis: shows the pattern display file that VESK writes, in the terminal and as pictures.
#include <string>
#include <vector>

#include "session.hpp"

int main(int argc, char** argv) {
  return vesk::tvis::run_tvis(std::vector<std::string>(argv + 1, argv + argc));
}
