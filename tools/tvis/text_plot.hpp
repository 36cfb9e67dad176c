// The plot drawn with text characters for a terminal: observed points 'o', the calculated
// profile '*', a row of '|' per wavelength line at the peak positions, the difference below.
#pragma once

#include <string>
#include <vector>

#include "plot_model.hpp"

namespace vesk::tvis {

struct TextSize {
  int columns = 80;
  int lines = 24;
};

// The terminal's size: the window size of the given descriptor when it is a terminal, else
// COLUMNS and LINES from the environment, else 80 by 24.
TextSize terminal_size(int fd);

// The plot as lines of at most size.columns characters, one line fewer than size.lines so
// that the prompt (or the watch status) still fits. Very small sizes are raised to 40 by 16.
std::vector<std::string> render_text(const PlotModel& plot, TextSize size);

}  // namespace vesk::tvis
