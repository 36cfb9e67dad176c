// Fuzz target of vesk-prep's pattern reader: the fuzzed text is read as a two- or
// three-column pattern, cut to a range and written as VESK's intensity data file.
// vesk-prep refuses what it cannot use by a PrepError naming the file; anything else is
// a crash.
#include "harness.hpp"
#include "pattern.hpp"
#include "prep_error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vesk::fuzz::Sandbox& sandbox = vesk::fuzz::Sandbox::get();
  sandbox.write("pattern.xy", vesk::fuzz::as_text(data, size));
  try {
    const vesk::prep::MeasuredPattern whole = vesk::prep::read_pattern(sandbox.path("pattern.xy"));
    vesk::fuzz::require(std::isfinite(whole.max_count()), "the largest count not finite");
    const vesk::prep::MeasuredPattern cut = vesk::prep::cut_pattern(whole, 20.0, 80.0);
    (void)cut;
  } catch (const vesk::prep::PrepError&) {
  }
  return 0;
}
