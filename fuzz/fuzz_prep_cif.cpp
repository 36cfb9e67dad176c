// Fuzz target of vesk-prep's CIF reader: the fuzzed text is read as a CIF and the phase
// analysed (space group, crystal-system code, site symmetry, formula units). vesk-prep
// refuses what it cannot use by a PrepError naming the file; anything else is a crash.
#include "harness.hpp"
#include "phase.hpp"
#include "prep_error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vesk::fuzz::Sandbox& sandbox = vesk::fuzz::Sandbox::get();
  sandbox.write("phase.cif", vesk::fuzz::as_text(data, size));
  try {
    const vesk::prep::Phase phase = vesk::prep::read_phase(sandbox.path("phase.cif"));
    for (double value : phase.cell) vesk::fuzz::require(std::isfinite(value), "a cell value not finite");
  } catch (const vesk::prep::PrepError&) {
  }
  return 0;
}
