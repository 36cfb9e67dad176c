// Fuzz target of tvis's display-file reader and of what it draws from it: the file is
// parsed, turned into a plot and drawn as text and as SVG. tvis reports a file it cannot
// show by a runtime_error naming the file; anything else escapes as a crash.
#include <stdexcept>

#include "display_file.hpp"
#include "harness.hpp"
#include "plot_model.hpp"
#include "svg_plot.hpp"
#include "text_plot.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vesk::tvis;
  try {
    const DisplayFile file = parse_display_file(std::string(vesk::fuzz::as_text(data, size)), "xydata");
    const PlotModel plot = build_plot(file);
    const std::vector<std::string> lines = render_text(plot, TextSize{80, 24});
    vesk::fuzz::require(!lines.empty(), "an empty text plot");
    const std::string svg = render_svg(plot);
    vesk::fuzz::require(svg.find("nan") == std::string::npos && svg.find("inf") == std::string::npos,
                        "a coordinate not finite in the SVG");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
